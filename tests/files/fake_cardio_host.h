/*
 * FakeCardioHost implements each CardioHost override over public members. A test presets what the
 * host reports, then reads back what the code under test set, showed or logged. Messages, log
 * lines and recent files pile up in call order. ApplySettings only counts its calls. The filter
 * preset count is fixed at 5, and Now returns the fixed member now.
 */
#pragma once
// A CardioHost that keeps everything in plain members, for tests.

#include "files/cardio_host.h"

#include <vector>

class FakeCardioHost : public CardioHost {
public:
    void ShowMessage(const MString &text) override { messages.push_back(text); }
    void AddLogLine(const MString &text) override { log.push_back(text); }
    MString RecordName() const override { return name; }
    MString RecordNotes() const override { return notes; }
    void SetRecordName(const MString &text) override { name = text; }
    void SetRecordNotes(const MString &text) override { notes = text; }
    void SetRecordDateField(double date) override { dateField = date; }
    double RecordStartDate() const override { return startDate; }
    void SetRecordStartDate(double date) override { startDate = date; }
    double Now() const override { return now; }
    MString RecordFileName() const override { return fileName; }
    void SetRecordFileName(const MString &path) override { fileName = path; }
    bool IsDeviceMode() const override { return deviceMode; }
    void SwitchToFileMode() override { deviceMode = false; }
    bool HasChestLead() const override { return chest; }
    void SetHasChestLead(bool has) override { chest = has; }
    void ApplySettings() override { ++applied; }
    MVarArray &Annotations() override { return annotations; }
    int SelectedFilterPreset() const override { return preset; }
    int FilterPresetCount() const override { return 5; }
    void ShowRecordFilterPreset(int item) override { shownPreset = item; }
    void AddRecentFile(const MString &path) override { recent.push_back(path); }

    // Matches a substring of any message shown so far, not the whole text.
    bool HasMessage(const char16_t *text) const
    {
        for (const MString &m : messages)
            if (m.Find(MString(text)) >= 0)
                return true;
        return false;
    }

    std::vector<MString> messages, log, recent;
    MString name, notes, fileName;
    double dateField = 0, startDate = 0, now = 44000.5;
    bool deviceMode = true, chest = false;
    // shownPreset starts at -2, so a test can tell whether ShowRecordFilterPreset ran with any
    // other item.
    int applied = 0, preset = 2, shownPreset = -2;
    MVarArray annotations;
};
