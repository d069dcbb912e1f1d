#include "site.h"

#include "file_io.h"
#include "log.h"
#include "markdown.h"
#include "render_ahead.h"
#include "site_text.h"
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

// The excerpt of a note the pages step did not read: when the pages folder was missing, the
// index still lists every note.
std::string excerptOfNote(const std::string& file) {
    return excerptOf(renderMarkdown(readUtf8File(file)));
}

} // namespace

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
    // The one step that reports a missing folder in the log instead of throwing: the folder was
    // created a moment before, so only something outside Velmora can have removed it, and the
    // sequence then still writes the index, as it always has.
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
        entries.push_back(
            indexEntryFor(files[i], haveExcerpts ? excerpts[i] : excerptOfNote(files[i])));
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
