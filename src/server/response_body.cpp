// SPDX-License-Identifier: MIT
#include "response_body.h"

#include <boost/beast/http/error.hpp>

#include <algorithm>

namespace velmora {

void ResponseBody::writer::init(boost::beast::error_code& ec) {
    ec = {};
    if (body_.awaitsInsertPlace()) {
        ec = boost::beast::errc::make_error_code(boost::beast::errc::invalid_argument);
        return;
    }
    inserted_ = body_.insert.empty();
    if (body_.isFile() && body_.fileSize > 0)
        chunk_ = std::make_unique_for_overwrite<char[]>(
            std::min<std::uint64_t>(chunkSize, body_.fileSize));
}

std::uint64_t ResponseBody::writer::fileLimit() const {
    return inserted_ ? body_.fileSize : std::min(*body_.insertAt, body_.fileSize);
}

// A file that ends before the length announced at open (it was cut short meanwhile) fails the
// response with short_read: the connection is then closed, never padded or left waiting.
auto ResponseBody::writer::get(boost::beast::error_code& ec)
    -> boost::optional<std::pair<const_buffers_type, bool>> {
    ec = {};
    if (remaining_ == 0)
        return boost::none;
    if (!body_.isFile()) {
        remaining_ = 0;
        return {{boost::asio::buffer(body_.text), false}};
    }
    if (!inserted_ && fileSent_ == fileLimit()) {
        inserted_ = true;
        remaining_ -= body_.insert.size();
        return {{boost::asio::buffer(body_.insert), remaining_ > 0}};
    }
    const auto amount =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileLimit() - fileSent_, chunkSize));
    const std::size_t read = body_.file.read(chunk_.get(), amount, ec);
    if (ec)
        return boost::none;
    if (read == 0) {
        ec = boost::beast::http::error::short_read;
        return boost::none;
    }
    fileSent_ += read;
    remaining_ -= read;
    return {{boost::asio::buffer(chunk_.get(), read), remaining_ > 0}};
}

} // namespace velmora
