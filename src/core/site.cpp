#include "site.h"

#include "file_io.h"
#include "log.h"
#include "markdown.h"
#include "render_ahead.h"
#include "text_rules.h"

namespace velmora {
namespace {

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

std::string pagesFolderOf(const std::string& sitePath) {
    return sitePath + "/pages";
}

// Pages and the index open the same way, up to their <body> line; only the indentation of
// the source text differs.
void appendDocumentStart(std::string& document, std::string_view indent, std::string_view title) {
    const auto line = [&](std::string_view extraIndent, std::string_view text) {
        document += indent;
        document += extraIndent;
        document += text;
    };
    line("", "<!DOCTYPE html>\n");
    line("", "<html>\n");
    line("", "<head>\n");
    line("  ", "<meta charset=\"UTF-8\">\n");
    line("  ", "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n");
    line("  ", "<link rel=\"stylesheet\" href=\"");
    document += stylesheetUrl;
    document += "\">\n";
    line("  ", "<title>");
    document += title;
    document += "</title>\n";
    line("", "</head>\n");
    line("", "<body>\n");
}

} // namespace

std::string pageFor(std::string_view slug, std::string_view body) {
    std::string page;
    page.reserve(body.size() + 512);
    appendDocumentStart(page, "        ", removeAll(slug, ".html"));
    page += "          <a href=\"/\" style=\"margin-top: 20px;\">Home</a>\n"
            "          ";
    page += body;
    page += "\n"
            "          <a href=\"/\" style=\"margin-top: 20px;\">Home</a>\n"
            "        </body>\n"
            "        </html>\n"
            "        ";
    return page;
}

std::string indexEntryFor(std::string_view file, std::string_view excerpt) {
    std::string entry = "    <h2>";
    entry += escapeHtml(noteTitleFor(file));
    entry += "</h2>\n    <p>";
    entry += excerpt;
    entry += "</p>\n    <a href=\"/pages/";
    entry += slugFor(file);
    entry += "\">Read more</a>\n"
             "    <br>\n"
             "    <br>\n"
             "    <hr>\n"
             "    ";
    return entry;
}

std::string indexEntryFor(const std::string& file) {
    return indexEntryFor(file, excerptOf(renderMarkdown(readUtf8File(file))));
}

std::string indexPageFor(std::string_view siteTitle, std::string_view entries) {
    const std::string title = escapeHtml(siteTitle);
    std::string page;
    page.reserve(entries.size() + 512);
    appendDocumentStart(page, "    ", title);
    page += "      <h1>";
    page += title;
    page += "</h1>\n      ";
    page += entries;
    page += "\n"
            "    </body>\n"
            "    </html>\n"
            "    ";
    return page;
}

std::string createSiteFolder(FolderData& data, const std::function<void()>& changed) {
    const std::string name = folderNameOf(data.markdownFolder);
    const std::string sitePath = data.markdownFolder + "/" + name + " site";
    ensureDirectory(sitePath);
    ensureDirectory(pagesFolderOf(sitePath));
    // A run killed mid-write (a crash, SIGXFSZ) leaves its temporary files behind; the preview
    // would list them and they would pile up with every such run.
    removeTemporaryFiles(sitePath);
    removeTemporaryFiles(pagesFolderOf(sitePath));
    data.siteFolder = sitePath;
    data.siteName = name;
    if (changed)
        changed();
    return sitePath;
}

std::vector<std::string> createSlugFiles(const std::vector<std::string>& files,
                                         const std::vector<std::string>& slugs,
                                         const std::string& sitePath,
                                         const PagesWritten& progress) {
    const std::string pagesPath = pagesFolderOf(sitePath);
    if (!directoryExists(pagesPath)) {
        logLine("Pages directory does not exist.");
        return {};
    }
    std::vector<std::string> excerpts;
    excerpts.reserve(slugs.size());
    RenderAhead notes(files, slugs);
    for (const std::string& slug : slugs) {
        RenderedNote note = notes.next();
        const std::string pagePath = pagesPath + "/" + slug;
        replaceFile(pagePath, note.page);
        logLine("Created HTML file: " + pagePath);
        excerpts.push_back(std::move(note.excerpt));
        if (progress)
            progress(excerpts.size(), slugs.size());
    }
    return excerpts;
}

void createIndexFile(const std::vector<std::string>& files, const std::string& sitePath,
                     std::span<const std::string> excerpts) {
    const bool haveExcerpts = excerpts.size() == files.size();
    std::vector<std::string> entries;
    entries.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        entries.push_back(haveExcerpts ? indexEntryFor(files[i], excerpts[i])
                                       : indexEntryFor(files[i]));
    const std::string indexPath = sitePath + "/index.html";
    replaceFile(indexPath,
                indexPageFor(removeAll(folderNameOf(sitePath), " site"), joined(entries, "\n")));
    logLine("Created index.html file: " + indexPath);
}

GenerateOutcome generateSite(FolderData& data, const std::function<void()>& siteFolderChanged,
                             const PagesWritten& progress) {
    if (data.markdownFiles.empty()) {
        logLine("No markdown files found.");
        return {"No markdown files to process.", false};
    }
    std::vector<std::string> slugs;
    slugs.reserve(data.markdownFiles.size());
    for (const std::string& file : data.markdownFiles)
        slugs.push_back(slugFor(file));

    const std::string sitePath = createSiteFolder(data, siteFolderChanged);
    logLine("New folder created: " + sitePath);
    const std::vector<std::string> excerpts =
        createSlugFiles(data.markdownFiles, slugs, sitePath, progress);
    createIndexFile(data.markdownFiles, sitePath, excerpts);
    logLine("Generated URLs: [" + joined(slugs, ", ") + "]");
    return {"Generated " + std::to_string(slugs.size()) + " URLs", true};
}

} // namespace velmora
