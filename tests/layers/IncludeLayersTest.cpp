// Reads every quoted #include of the sources and checks the layers: the server below the host,
// the host's core below its widgets, the host below the module and the shell, and no two folders
// of the host that include each other, directly or through others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file; // relative to the source tree
    int line = 0;
    std::string target; // the included file, relative to the source tree
};

const fs::path kRoot{QUENDAL_SOURCE_DIR};
const std::vector<std::string> kTopFolders{"appserver", "host", "ZORUvuda", "shell"};

bool StartsWith(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

std::string Folder(const std::string& path) {
    return fs::path(path).parent_path().generic_string();
}

// The file an include names, relative to the source tree: spelled from the root of the tree, or
// beside the including file. Empty for a header from outside the tree or one found through a
// target's own include directories (which never reach another top folder).
std::string Resolve(const fs::path& includer, const std::string& spelling) {
    for (const auto& top : kTopFolders)
        if (StartsWith(spelling, top))
            return spelling;
    const fs::path beside = includer.parent_path() / spelling;
    if (fs::exists(beside))
        return fs::relative(fs::weakly_canonical(beside), kRoot).generic_string();
    return {};
}

std::vector<Include> ReadIncludes() {
    static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Include> includes;
    for (const auto& top : kTopFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / top)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::ifstream in(entry.path());
            std::string text;
            std::smatch match;
            for (int line = 1; std::getline(in, text); ++line) {
                if (!std::regex_search(text, match, quoted))
                    continue;
                const std::string target = Resolve(entry.path(), match[1].str());
                if (!target.empty())
                    includes.push_back(
                        {fs::relative(entry.path(), kRoot).generic_string(), line, target});
            }
        }
    }
    std::ranges::sort(includes, {}, [](const Include& i) { return std::pair(i.file, i.line); });
    return includes;
}

std::string Describe(const Include& include) {
    return include.file + ":" + std::to_string(include.line) + " includes " + include.target;
}

// A library's generated export macro header is spelled inside the library's top folder but
// belongs to every folder of the library.
bool IsExportHeader(const std::string& target) {
    return target.ends_with("_export.h");
}

TEST(IncludeLayers, NoIncludeGoesUpALayer) {
    struct Rule {
        std::string from;
        std::string to;
    };
    const std::vector<Rule> rules{
        {"host/core", "host/widgets"}, {"host", "ZORUvuda"},      {"host", "shell"},
        {"appserver", "host"},         {"appserver", "ZORUvuda"}, {"appserver", "shell"},
    };
    const auto includes = ReadIncludes();
    ASSERT_GT(includes.size(), 100u) << "no includes read under " << kRoot;
    std::vector<std::string> upward;
    for (const auto& include : includes)
        for (const auto& rule : rules)
            if (StartsWith(include.file, rule.from) && StartsWith(include.target, rule.to))
                upward.push_back(Describe(include));
    EXPECT_TRUE(upward.empty()) << [&] {
        std::string text = "includes that go up a layer:";
        for (const auto& line : upward)
            text += "\n  " + line;
        return text;
    }();
}

TEST(IncludeLayers, NoFolderCycleInTheHost) {
    // The includes that make each edge between two folders of the host.
    std::map<std::pair<std::string, std::string>, std::vector<Include>> edges;
    std::map<std::string, std::set<std::string>> graph;
    for (const auto& include : ReadIncludes()) {
        const auto from = Folder(include.file);
        const auto to = Folder(include.target);
        if (from == to || !StartsWith(from, "host") || !StartsWith(to, "host") ||
            IsExportHeader(include.target))
            continue;
        edges[{from, to}].push_back(include);
        graph[from].insert(to);
    }
    ASSERT_TRUE(graph["host/widgets"].contains("host/core")) << "the host's folders were not read";

    const auto reaches = [&](const std::string& start, const std::string& goal) {
        std::set<std::string> seen;
        std::vector<std::string> todo{start};
        while (!todo.empty()) {
            const auto folder = todo.back();
            todo.pop_back();
            if (folder == goal)
                return true;
            if (seen.insert(folder).second)
                todo.insert(todo.end(), graph[folder].begin(), graph[folder].end());
        }
        return false;
    };
    std::vector<std::string> closing;
    for (const auto& [edge, includes] : edges) {
        if (!reaches(edge.second, edge.first))
            continue;
        closing.push_back(edge.first + " -> " + edge.second + ":");
        for (const auto& include : includes)
            closing.push_back("  " + Describe(include));
    }
    EXPECT_TRUE(closing.empty()) << [&] {
        std::string text = "folders of the host that include each other:";
        for (const auto& line : closing)
            text += "\n  " + line;
        return text;
    }();
}

} // namespace
