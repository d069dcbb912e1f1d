// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// The body of every answer: either a short text the server makes up (a 404, say) or a file
// sent from the descriptor that was opened and checked for the request, with a text spliced in
// at one place (the live script, for a browser's navigation). A file is never held whole: it is
// read in chunks of `chunkSize` as the socket takes them, so a connection costs the same few
// kilobytes whatever the file's size.
struct ResponseBody {
    static constexpr std::size_t chunkSize = 64 * 1024;

    struct value_type {
        std::string text;
        // Open when the body is a file; its first `fileSize` bytes are sent.
        boost::beast::file file;
        std::uint64_t fileSize = 0;
        // Sent whole after the file's first `insertAt` bytes. Its place must be known before the
        // answer is written; the writer refuses a body whose place is still to be found.
        std::string insert;
        std::optional<std::uint64_t> insertAt;

        bool isFile() const { return file.is_open(); }
        bool awaitsInsertPlace() const { return isFile() && !insert.empty() && !insertAt; }
    };

    static std::uint64_t size(const value_type& body) {
        return body.isFile() ? body.fileSize + body.insert.size() : body.text.size();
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
        // How much of the file to read before the insert is due, or up to its end after that.
        std::uint64_t fileLimit() const;

        value_type& body_;
        std::uint64_t remaining_;
        std::uint64_t fileSent_ = 0;
        bool inserted_ = false;
        std::unique_ptr<char[]> chunk_; // only while a file is being sent
    };
};

} // namespace velmora
