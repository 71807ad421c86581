/*
 * Sets up one run's folders and settings paths, plus a periodic task that calls a refresh
 * callback. PrepareAppDataFolder must run before RebuildDataPaths and the settings calls, because
 * they read the application-data folder it stores.
 */
#include "app/application.h"

#include "foundation/fileutils.h"

tInterfaceUpdater::tInterfaceUpdater(MTaskManager manager) : MTaskBase(std::move(manager))
{
    // Registers itself at construction, so taskManager_ must be initialised before
    // interfaceUpdater_.
    TaskManager().AddTask(this, 0, kPeriodMs);
}

void tInterfaceUpdater::Run()
{
    // With no callback set, each tick does nothing.
    if (refresh_)
        refresh_();
}

Application::Application(ApplicationOptions options)
    : locations_(ResolveLocations(
          options.ExecutablePath.IsEmpty() ? ExecutablePath() : options.ExecutablePath, options.Env)),
      taskManager_(std::make_shared<MTmCore>(std::move(options.ClockMs))), interfaceUpdater_(taskManager_)
{
}

void Application::PrepareAppDataFolder()
{
    state_.AppDataFolder = locations_.AppDataFolder;
    if (!state_.AppDataFolder.IsEmpty()) {
        // A folder that cannot be made is not reported: settings and log then fail to save.
        CreateFolderPath(state_.AppDataFolder);
    }
    // With no application-data folder these become bare file names, but the settings calls below
    // return false before using them.
    state_.SettingsFilePath = state_.AppDataFolder + ChangeExtension(locations_.ExecutableName, u".bin");
    state_.LogFilePath = state_.AppDataFolder + ChangeExtension(locations_.ExecutableName, u".log");
}

void Application::RebuildDataPaths()
{
    // The language folder is looked up through Translate, so each interface language can name its
    // own folder; calling this again after a language change picks up the new folders.
    const LanguageDataPaths paths = LanguageDataPathsFor(locations_.DataFolder, Translate(u"lang\\ru\\"));
    state_.HelpFolder = paths.HelpFolder;
    state_.MindFolder = paths.MindFolder;
    state_.DefaultMindDbPath = paths.DiagnosisDb;
    // The user's copy of the diagnosis matrix is kept per language in the application-data folder.
    state_.UserMindDbPath = state_.AppDataFolder + u"CAMind(" + translator_.LanguageName() + u").data";
    state_.HrvNormsPath = paths.HrvNorms;
}

bool Application::LoadSettings()
{
    if (state_.AppDataFolder.IsEmpty())
        return false;
    return settings_.LoadSettings(state_.SettingsFilePath);
}

bool Application::SaveSettings() const
{
    if (state_.AppDataFolder.IsEmpty())
        return false;
    return settings_.SaveSettings(state_.SettingsFilePath);
}

bool Application::SaveChangedSettings()
{
    if (state_.AppDataFolder.IsEmpty())
        return false;
    return settings_.SaveSettingsIfChanged(state_.SettingsFilePath);
}
