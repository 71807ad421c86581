#pragma once
// The help window of the cardiogram and HRV pages: which help file the page shows (the cardiogram
// page's by work mode), loading it once per change of file, the missing-file text, and opening
// and closing the window. The window only shows what comes through GraphHelpUi.

#include "app/application.h"

class GraphHelpUi {
public:
    virtual ~GraphHelpUi() = default;

    // The file exists; the window shows its rich text. False when it could not be read.
    virtual bool LoadHelpFile(const MString &path) = 0;
    virtual void SetHelpText(const MString &text) = 0;
    virtual void ShowWindow() = 0;
    virtual void CloseWindow() = 0;
    // Texts arrive translated.
    virtual void ShowMessage(const MString &text) = 0;
};

class GraphHelpController {
public:
    enum class HelpPage { Other, Cardiogram, Hrv };

    static constexpr const char16_t *kRecordHelp = u"CGHelpRecord.rtf";
    static constexpr const char16_t *kOpenHelp = u"CGHelpOpen.rtf";
    static constexpr const char16_t *kHrvHelp = u"VHRHelp.rtf";
    static constexpr const char16_t *kLoadErrorText = u"Internal Error while loading Help file ";

    GraphHelpController(Application &app, GraphHelpUi &ui) : app_(app), ui_(ui) {}

    // The file's name for a page in the present work mode; empty where the page has none.
    MString HelpFileName(HelpPage page) const;
    // The interface refresh: the page's help is loaded when its path changed (a missing file is
    // tried again at the next refresh).
    void RefreshInterface(HelpPage page);
    // "GraphHelpBtn" of the cardiogram and HRV pages.
    void GraphHelpBtnClick(HelpPage page);
    // The main page changed, or the record was cleared.
    void PageChanged() { ui_.CloseWindow(); }
    const MString &LastGraphHelpPath() const { return lastPath_; }

private:
    Application &app_;
    GraphHelpUi &ui_;
    MString lastPath_;
};
