/*
 * Works out where the program reads its data and keeps the user's files. Environment variables can
 * override the defaults, and the data folder falls back from an installed layout to a folder
 * beside the executable. The helpers normalise folder names so that each ends with a slash.
 */
#include "app/app_paths.h"

#include "foundation/fileutils.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{

MString WithSlash(MString folder)
{
    // An empty folder stays empty rather than becoming "/".
    if (!folder.IsEmpty() && folder[folder.Length() - 1] != u'/')
        folder += u'/';
    return folder;
}

} // namespace

std::optional<std::string> ProcessEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

MString ExecutablePath()
{
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Any error reading the link gives an empty path.
    return ec ? MString() : MString(path.string());
}

MString AppDataFolderFor(const EnvLookup &env)
{
    // A variable set to an empty string counts as unset.
    if (auto own = env("CORVANTA_APPDATA"); own && !own->empty())
        return WithSlash(MString(*own));
    const MString base = SpecialFolderPath(sfAppData);
    return base.IsEmpty() ? MString() : WithSlash(base) + u"Corvanta/";
}

MString DataFolderFor(const MString &executableFolder, const EnvLookup &env)
{
    if (auto own = env("CORVANTA_DATA"); own && !own->empty())
        return WithSlash(MString(*own));
    // executableFolder already ends with '/', so plain concatenation gives the path.
    const MString installed = executableFolder + u"../share/corvanta/";
    if (PathExists(installed))
        return installed;
    return executableFolder + u"data/";
}

AppLocations ResolveLocations(const MString &executablePath, const EnvLookup &env)
{
    AppLocations where;
    const std::filesystem::path exe(executablePath.ToUtf8());
    where.ExecutableFolder = WithSlash(MString(exe.parent_path().string()));
    where.ExecutableName = MString(exe.filename().string());
    // A path with no file-name part, such as an empty one, still yields a name for the settings
    // and log files.
    if (where.ExecutableName.IsEmpty())
        where.ExecutableName = u"corvanta";
    where.DataFolder = DataFolderFor(where.ExecutableFolder, env);
    where.AppDataFolder = AppDataFolderFor(env);
    return where;
}

MString ChangeExtension(const MString &path, const MString &extension)
{
    int slash = -1;
    int dot = -1;
    for (int i = 0; i < static_cast<int>(path.Length()); ++i) {
        if (path[static_cast<size_t>(i)] == u'/')
            slash = i;
        else if (path[static_cast<size_t>(i)] == u'.')
            dot = i;
    }
    // A leading dot names a hidden file, not an extension.
    const bool hasExtension = dot > slash + 1;
    return (hasExtension ? path.Mid(0, dot) : path) + extension;
}

MString FolderBelow(const MString &base, const MString &relative)
{
    MString tail = relative.Replace(u"\\", u"/", true);
    // Leading slashes are stripped so that base, which ends with '/', does not get a doubled one.
    while (!tail.IsEmpty() && tail[0] == u'/')
        tail = tail.Mid(1, static_cast<int>(tail.Length()));
    return WithSlash(base + tail);
}

LanguageDataPaths LanguageDataPathsFor(const MString &dataFolder, const MString &languageFolder)
{
    LanguageDataPaths paths;
    const MString language = FolderBelow(dataFolder, languageFolder);
    // With the data folder /opt/app/data/ and lang\ru\, help lands in /opt/app/data/lang/ru/Help/.
    paths.HelpFolder = language + u"Help/";
    paths.MindFolder = language + u"Mind/";
    paths.DiagnosisDb = paths.MindFolder + u"CAMind.data";
    paths.HrvNorms = paths.MindFolder + u"VHR.ddb";
    return paths;
}

LanguageDataPaths DefaultLanguageDataPaths()
{
    return LanguageDataPathsFor(ResolveLocations(ExecutablePath(), ProcessEnv).DataFolder);
}
