#pragma once
// The recent cardiogram files and the recent diagnosis databases, kept as nodes of the settings
// tree: "Count" and children 1..Count (most recent first), each with "File" (and "Label").

#include "foundation/mstring.h"
#include "foundation/mvararray.h"

#include <vector>

struct RecentEntry {
    MString File;
    MString Label;
};

class RecentList {
public:
    static constexpr int kMaxEntries = 15;

    // `node` is the list's node in the settings tree ("Files" or "MindFiles").
    RecentList(MVarArray &settings, const char16_t *nodeKey, bool withLabels)
        : settings_(settings), key_(nodeKey), labels_(withLabels)
    {
    }

    // An imported EDF file is listed as the .cardio copy made of it.
    void Add(const MString &path, const MString &label = MString());
    // Drops missing files and repeats, keeps the newest 15; returns the entries as listed.
    std::vector<RecentEntry> Rebuild();
    // Removes the entry at list position `index` (0-based) and rebuilds.
    std::vector<RecentEntry> Hide(int index);
    std::vector<RecentEntry> ClearAll();
    // The path of list position `index`, or empty.
    MString PathAt(int index) const;

private:
    MVarArray &Node() { return settings_.Item(MVariant(key_)); }

    MVarArray &settings_;
    const char16_t *key_;
    bool labels_;
};

// The file name without its folder.
MString FileNameOnly(const MString &path);
