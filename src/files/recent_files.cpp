/*
 * Keeps a most-recent-first list of files in a node of the settings tree and returns it as
 * entries. Add writes the new entry under key 0 and raises Count. Rebuild then walks keys
 * 0..Count, keeps each existing file once, and renumbers the kept entries 1..n, so the newest ends
 * up first. Hide and ClearAll remove nodes and then rebuild. PathAt is const and looks the node up
 * with Find.
 */
#include "files/recent_files.h"

#include "files/cardio_file.h"
#include "files/wfdb_import.h"
#include "foundation/fileutils.h"

#include <algorithm>

namespace {

constexpr const char16_t *kCountKey = u"Count";
constexpr const char16_t *kFileKey = u"File";
constexpr const char16_t *kLabelKey = u"Label";

MString TextOf(const MVarArray *node, const char16_t *key)
{
    if (!node)
        return MString();
    const MVarArray *child = node->Find(MVariant(key));
    return child ? child->Value.AsString() : MString();
}

} // namespace

MString FileNameOnly(const MString &path)
{
    const std::u16string_view text = path.View();
    const size_t slash = text.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? path : MString(text.substr(slash + 1));
}

void RecentList::Add(const MString &path, const MString &label)
{
    MString listed = path;
    // Only the unlabelled list maps an EDF or WFDB header path to its converted copy: "rec.edf" is
    // listed as "rec.edf.cardio".
    if (!labels_ && (CardioFile::IsEdfPath(path) || IsWfdbHeaderPath(path)))
        listed += u".cardio";
    MVarArray &node = Node();
    MVarArray &count = node.Item(MVariant(kCountKey));
    // Count is clamped to 0..15 and raised by one so that Rebuild's loop over 0..Count still
    // reaches the oldest numbered entry. A full list of 15 gives 16, and Rebuild cuts the result
    // back to 15.
    count.Value = MVariant(std::clamp(count.Value.AsInt(), 0, kMaxEntries) + 1);
    MVarArray &entry = node.Item(MVariant(0));
    entry.Item(MVariant(kFileKey)).Value = MVariant(listed);
    if (labels_)
        entry.Item(MVariant(kLabelKey)).Value = MVariant(label);
    Rebuild();
}

std::vector<RecentEntry> RecentList::Rebuild()
{
    MVarArray &node = Node();
    // The count comes from a settings file anyone can edit.
    const int count = std::clamp(node.Item(MVariant(kCountKey)).Value.AsInt(), 0, 1000);
    std::vector<RecentEntry> working;
    // Keys are looked up by value on every pass, so removing a child does not shift the keys still
    // to visit. The first copy of a path wins, and it is the newest because the keys run from
    // newest to oldest.
    for (int i = 0; i <= count; ++i) {
        const int at = node.IndexOf(MVariant(i));
        if (at < 0)
            continue;
        const MVarArray *child = node.Child(at);
        RecentEntry e{TextOf(child, kFileKey), labels_ ? TextOf(child, kLabelKey) : MString()};
        if (!e.File.IsEmpty() && PathExists(e.File)) {
            if (std::none_of(working.begin(), working.end(), [&](const RecentEntry &w) { return w.File == e.File; }))
                working.push_back(e);
            node.RemoveAt(at);
        } else if (labels_) {
            node.RemoveAt(at);
        }
    }
    if (working.size() > static_cast<size_t>(kMaxEntries))
        working.resize(kMaxEntries);
    node.Item(MVariant(kCountKey)).Value = MVariant(static_cast<int>(working.size()));
    for (size_t i = 0; i < working.size(); ++i) {
        MVarArray &entry = node.Item(MVariant(static_cast<int>(i + 1)));
        entry.Item(MVariant(kFileKey)).Value = MVariant(working[i].File);
        if (labels_)
            entry.Item(MVariant(kLabelKey)).Value = MVariant(working[i].Label);
    }
    return working;
}

std::vector<RecentEntry> RecentList::Hide(int index)
{
    MVarArray &node = Node();
    // List position 0 is key 1. A negative index removes nothing but still rebuilds.
    const int at = node.IndexOf(MVariant(index + 1));
    if (index >= 0 && at >= 0)
        node.RemoveAt(at);
    return Rebuild();
}

std::vector<RecentEntry> RecentList::ClearAll()
{
    const int at = settings_.IndexOf(MVariant(key_));
    if (at >= 0)
        settings_.RemoveAt(at);
    return Rebuild();
}

MString RecentList::PathAt(int index) const
{
    const MVarArray *node = settings_.Find(MVariant(key_));
    return node && index >= 0 ? TextOf(node->Find(MVariant(index + 1)), kFileKey) : MString();
}
