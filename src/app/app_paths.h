#pragma once
// Where the program finds its data and keeps the user's files. The environment is passed in so
// that tests can point everything at a temporary folder without touching the process environment.

#include "foundation/mstring.h"

#include <functional>
#include <optional>
#include <string>

using EnvLookup = std::function<std::optional<std::string>(const char *name)>;

// The real process environment.
std::optional<std::string> ProcessEnv(const char *name);

struct AppLocations {
    MString ExecutableFolder; // ends with '/'
    MString ExecutableName;   // file name without its folder
    MString DataFolder;       // ends with '/'
    MString AppDataFolder;    // ends with '/'; empty when no folder could be found
};

// The running executable's full path.
MString ExecutablePath();

// CORVANTA_APPDATA, else the per-user application-data folder + "Corvanta/".
MString AppDataFolderFor(const EnvLookup &env);

// CORVANTA_DATA, else <exe dir>/../share/corvanta/ when installed, else <exe dir>/data/.
MString DataFolderFor(const MString &executableFolder, const EnvLookup &env);

AppLocations ResolveLocations(const MString &executablePath, const EnvLookup &env);

// "corvanta" -> "corvanta.bin", "a.b/prog.exe" -> "a.b/prog.bin".
MString ChangeExtension(const MString &path, const MString &extension);

// A folder as a language file may name it ("lang\ru\") turned into a path below base.
MString FolderBelow(const MString &base, const MString &relative);

// The files of one interface language below the data folder: help texts and the delivered rule
// bases (diagnosis matrix, HRV norms). The program, every command and the tests take them from here.
struct LanguageDataPaths {
    MString HelpFolder;    // ends with '/'
    MString MindFolder;    // ends with '/'
    MString DiagnosisDb;   // the delivered diagnosis matrix
    MString HrvNorms;      // the delivered HRV norms
};

// languageFolder as the language file names it ("lang\ru\" untranslated).
LanguageDataPaths LanguageDataPathsFor(const MString &dataFolder, const MString &languageFolder = u"lang\\ru\\");

// The running program's: CORVANTA_DATA or the folder beside the executable, in Russian.
LanguageDataPaths DefaultLanguageDataPaths();
