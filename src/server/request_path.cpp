// SPDX-License-Identifier: MIT
#include "request_path.h"

namespace velmora {
namespace {

// Plain range checks do not depend on the locale and are defined for a negative char, so a decoded
// byte of 0x80 or above simply fails them.
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Gives -1 for a non-digit, since 0 is a valid digit value.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes "%XX" only where XX names an unreserved character; every other escape, and any
// malformed one, is kept exactly as sent.
std::string decodeUnreserved(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Both digits must lie inside the string, so a trailing "%4" is copied as it stands.
        if (path[i] == '%' && i + 2 < path.size()) {
            const int high = hexValue(path[i + 1]);
            const int low = hexValue(path[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2E" gives 2 * 16 + 14 = 46, the code of '.'.
                const char decoded = static_cast<char>(high * 16 + low);
                if (isUnreserved(decoded)) {
                    out += decoded;
                    // Skips the two digits, and the loop's own step passes the '%'. Output is
                    // never scanned again, so "%2541" stays "%2541".
                    i += 2;
                    continue;
                }
            }
        }
        out += path[i];
    }
    return out;
}

// Drops the last segment (and its "/") from the output buffer.
void popLastSegment(std::string& output) {
    // An empty output stays empty, which is what stops extra ".." segments at the root.
    const std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

// Dot-segment removal as RFC 3986 section 5.2.4 gives it, for an absolute path.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // Leaves the second "/" in place to open the next segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            // For "/a/b/../c" the output "/a/b" shrinks to "/a", then "/c" is appended.
            input.remove_prefix(3);
            popLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            popLastSegment(output);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Searching from 1 skips the segment's own leading "/", so each round consumes at
            // least one character, even for "//".
            const std::size_t next = input.find('/', 1);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

} // namespace

std::optional<std::string> normalizeRequestPath(std::string_view target) {
    const std::size_t end = target.find_first_of("?#");
    const std::string_view path = target.substr(0, end);
    if (!path.starts_with('/'))
        return std::nullopt;
    // Decoding must come first: "/a/%2e%2e/b" turns into "/a/../b" and then "/b". An escaped "%2F"
    // stays escaped and never separates segments.
    return removeDotSegments(decodeUnreserved(path));
}

std::optional<std::string> siteFilePath(std::string_view target) {
    std::optional<std::string> path = normalizeRequestPath(target);
    // An empty optional compares unequal, so it is never dereferenced.
    if (path == "/")
        *path = "/index.html";
    return path;
}

} // namespace velmora
