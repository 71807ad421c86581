#pragma once
// What writing and opening a record needs from the program around it: the record fields of the
// start page, the work mode, the chest electrode, the annotations, the filter presets and a place
// to show messages. The application implements it; tests use a fake.

#include "foundation/mstring.h"
#include "foundation/mvararray.h"

class CardioHost {
public:
    virtual ~CardioHost() = default;

    virtual MString Translate(const MString &text) const { return text; }
    // Texts arrive translated.
    virtual void ShowMessage(const MString &text) = 0;
    virtual void AddLogLine(const MString &text) = 0;

    // The record fields of the start page.
    virtual MString RecordName() const = 0;
    virtual MString RecordNotes() const = 0;
    virtual void SetRecordName(const MString &name) = 0;
    virtual void SetRecordNotes(const MString &notes) = 0;
    virtual void SetRecordDateField(double date) = 0;

    // The record's start date-time (the acquisition clock's start) and the present moment, both
    // as days since 30 December 1899.
    virtual double RecordStartDate() const = 0;
    virtual void SetRecordStartDate(double date) = 0;
    virtual double Now() const = 0;

    virtual MString RecordFileName() const = 0;
    virtual void SetRecordFileName(const MString &path) = 0;

    // True while samples come from the attachment (rather than from a viewed file).
    virtual bool IsDeviceMode() const = 0;
    virtual void SwitchToFileMode() = 0;

    virtual bool HasChestLead() const = 0;
    virtual void SetHasChestLead(bool has) = 0;
    virtual void ApplySettings() {}

    // The chest-electrode annotations of the record.
    virtual MVarArray &Annotations() = 0;
    virtual void PlaceAnnotationMarkersOnV() {}

    virtual int SelectedFilterPreset() const = 0;
    virtual int FilterPresetCount() const = 0;
    // Ticks that preset in the box without running its change handler; -1 unticks all and shows
    // "Неизвестный ФНЧ".
    virtual void ShowRecordFilterPreset(int item) { (void)item; }

    virtual void AddRecentFile(const MString &path) { (void)path; }
    virtual void RefreshCaption() {}
};
