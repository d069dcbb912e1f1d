// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace velmora {

// The body of every answer: either a short text the server makes up (a 404, say) or a file
// sent from the descriptor that was opened and checked for the request. A file is never held
// whole: it is read in chunks of `chunkSize` as the socket takes them, so a connection costs
// the same few kilobytes whatever the file's size.
struct ResponseBody {
    static constexpr std::size_t chunkSize = 64 * 1024;

    struct value_type {
        std::string text;
        // Open when the body is a file; its first `fileSize` bytes are sent.
        boost::beast::file file;
        std::uint64_t fileSize = 0;

        bool isFile() const { return file.is_open(); }
    };

    static std::uint64_t size(const value_type& body) {
        return body.isFile() ? body.fileSize : body.text.size();
    }

    class writer {
      public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(boost::beast::http::header<isRequest, Fields>&, value_type& body)
            : body_(body), remaining_(size(body)) {}

        void init(boost::beast::error_code& ec);
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec);

      private:
        value_type& body_;
        std::uint64_t remaining_;
        std::unique_ptr<char[]> chunk_; // only while a file is being sent
    };
};

} // namespace velmora
