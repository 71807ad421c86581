#pragma once
// The settings tree: one key tree kept in memory for the whole run, read from the settings file
// when the main window is created and written back when it is destroyed. Reading never creates a
// key, so an option the user never touched stays out of the file and keeps following its default.

#include "foundation/mstring.h"
#include "foundation/mvararray.h"

#include <cstdint>
#include <vector>

// The keys of the root, as stored in the file.
namespace SettingKey
{
inline constexpr const char16_t *LangName = u"Lang_Name";
inline constexpr const char16_t *GraphAmpl = u"Graph_Ampl";
inline constexpr const char16_t *GraphSpeed = u"Graph_Speed";
inline constexpr const char16_t *GraphGridColor = u"Graph_GridColor";
inline constexpr const char16_t *GraphLineColor = u"Graph_LineColor";
inline constexpr const char16_t *RequireStopApproval = u"Options_RequireStopApproval";
inline constexpr const char16_t *RRinsteadOfHR = u"Options_RRinsteadOfHR";
inline constexpr const char16_t *IsHuman = u"Options_IsHuman";
inline constexpr const char16_t *VsrDuration = u"Options_VsrDuration";
inline constexpr const char16_t *RecDelaySec = u"RecDelaySec";
inline constexpr const char16_t *CAMarkingLead = u"Options_CAMarkingLead";
inline constexpr const char16_t *RecordUserInputs = u"Options_RecordUserInputs";
inline constexpr const char16_t *GraphLeadsMask = u"Graph_LeadsMask";
inline constexpr const char16_t *FilterKind = u"Filter_Kind";
// The QRS detector of the heart-rate label and the contour page: 0 standard, 1 precise.
inline constexpr const char16_t *QrsDetector = u"Options_QrsDetector";
// "name[:port]" of the server that announces new versions; empty (the default) makes no checks.
inline constexpr const char16_t *UpdateHost = u"Update_Host";
// The main window's place when it was last closed (pixels; maximised 0 or 1).
inline constexpr const char16_t *WindowLeft = u"Window_Left";
inline constexpr const char16_t *WindowTop = u"Window_Top";
inline constexpr const char16_t *WindowWidth = u"Window_Width";
inline constexpr const char16_t *WindowHeight = u"Window_Height";
inline constexpr const char16_t *WindowMaximized = u"Window_Maximized";
} // namespace SettingKey

// Defaults of the keys above when they are absent.
namespace SettingDefault
{
inline constexpr int GraphAmpl = 10;
inline constexpr int GraphSpeed = 25;
inline constexpr int GraphGridColor = 16768210; // 0x00BBGGRR: red 210, green 220, blue 255
inline constexpr int GraphLineColor = 8388608;  // navy
inline constexpr int RequireStopApproval = 0;
inline constexpr int RRinsteadOfHR = 0;
inline constexpr int IsHuman = 1;
inline constexpr int VsrDuration = 300;
inline constexpr int RecDelaySec = 10;
inline constexpr int CAMarkingLead = 11;
inline constexpr int RecordUserInputs = 0;
inline constexpr int GraphLeadsMask = 1923; // I, II, III, aVR, aVL, aVF
inline constexpr int FilterKind = 3;        // "Стандарт"
inline constexpr int QrsDetector = 0;       // standard
} // namespace SettingDefault

class SettingsStore
{
public:
    int ReadIntSetting(const MString &key, int defaultValue) const;
    void WriteIntSetting(const MString &key, int value);
    MString ReadTextSetting(const MString &key, const MString &defaultValue = MString()) const;
    void WriteTextSetting(const MString &key, const MString &value);
    bool HasSetting(const MString &key) const;

    // A missing, unreadable or corrupt file leaves what could be read; absent keys take their defaults.
    bool LoadSettings(const MString &path);
    bool SaveSettings(const MString &path) const;
    // Writes the file when the tree differs from what was last read or written, so a change
    // survives a run that never reaches its close; true when nothing needed writing.
    bool SaveSettingsIfChanged(const MString &path);

    // For the parts that keep lists (recent files, annotations) below their own key.
    MVarArray &Tree() { return tree_; }
    const MVarArray &Tree() const { return tree_; }

private:
    const MVarArray *Find(const MString &key) const;

    MVarArray tree_;
    // The tree's bytes as last read from or written to the file.
    mutable std::vector<uint8_t> stored_;
};
