// SPDX-License-Identifier: MIT
#include "markdown.h"

#include <cmark.h>
#include <cstring>
#include <stdexcept>

#include "conversion_arena.h"

namespace velmora {
namespace {

thread_local ConversionArena arena;

void* arenaCalloc(std::size_t count, std::size_t size) {
    return arena.allocateZeroed(count, size);
}

void* arenaRealloc(void* block, std::size_t size) {
    return arena.reallocate(block, size);
}

// Blocks are given back all at once when the conversion ends.
void arenaFree(void*) {}

cmark_mem arenaMemory{arenaCalloc, arenaRealloc, arenaFree};

// Gives the arena's memory back when a conversion ends, however it ends.
struct ArenaScope {
    ArenaScope() = default;
    ~ArenaScope() { arena.forgetAll(); }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;
};

// Raw HTML is a note's own and passes through as CommonMark says.
constexpr int options = CMARK_OPT_UNSAFE;

// cmark 0.30 writes what the character references "&#xFFFE;" and "&#xFFFF;" decode to as the
// single bytes FE and FF (an old habit of the utf8proc code it took), which are not UTF-8. A
// note is valid UTF-8 and never holds those bytes, so in the tree they stand for nothing else.
bool holdsLoneNoncharacter(const char* text) {
    return text != nullptr && std::strpbrk(text, "\xFE\xFF") != nullptr;
}

std::string encodedNoncharacters(const char* text) {
    std::string encoded;
    for (; *text != '\0'; ++text) {
        if (*text == '\xFE')
            encoded += "\xEF\xBF\xBE";
        else if (*text == '\xFF')
            encoded += "\xEF\xBF\xBF";
        else
            encoded += *text;
    }
    return encoded;
}

template <typename Get, typename Set> void mendNoncharacters(cmark_node* node, Get get, Set set) {
    if (const char* text = get(node); holdsLoneNoncharacter(text))
        set(node, encodedNoncharacters(text).c_str());
}

// References are decoded into text, link destinations and titles, and code blocks' info
// strings; each of those is given the three bytes of U+FFFE or U+FFFF before rendering, so a
// destination is percent-encoded from them too.
void mendDecodedReferences(cmark_node* document) {
    cmark_iter* iterator = cmark_iter_new(document);
    while (cmark_iter_next(iterator) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iterator);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            mendNoncharacters(node, cmark_node_get_literal, cmark_node_set_literal);
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            mendNoncharacters(node, cmark_node_get_url, cmark_node_set_url);
            mendNoncharacters(node, cmark_node_get_title, cmark_node_set_title);
            break;
        case CMARK_NODE_CODE_BLOCK:
            mendNoncharacters(node, cmark_node_get_fence_info, cmark_node_set_fence_info);
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iterator);
}

} // namespace

std::string renderMarkdown(std::string_view text) {
    std::string html;
    appendMarkdown(html, text);
    return html;
}

void appendMarkdown(std::string& out, std::string_view text) {
    if (text.size() > largestConvertibleNote)
        throw std::length_error("A note larger than 32 MiB cannot be converted");
    const ArenaScope scope;
    // A fresh parser for each note, so one note's link definitions never reach another. Parser
    // and tree live in the arena and go with it, so they are not freed node by node.
    cmark_parser* parser = cmark_parser_new_with_mem(options, &arenaMemory);
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    // Only a numeric reference can decode to U+FFFE or U+FFFF; without one the walk is saved.
    if (text.find("&#") != std::string_view::npos)
        mendDecodedReferences(document);
    const char* html = cmark_render_html(document, options);
    std::string_view body(html);
    while (!body.empty() && body.back() == '\n')
        body.remove_suffix(1);
    out.append(body);
    out.push_back('\n');
}

} // namespace velmora
