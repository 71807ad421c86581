/*
 * Keeps the settings key tree and a byte snapshot of it as last loaded or saved.
 * SaveSettingsIfChanged serialises the tree afresh and compares those bytes with the snapshot.
 * Reads go through Find and never add a key, while writes go through Item and add one.
 */
#include "app/settings_store.h"

#include "foundation/mstream.h"

namespace
{

std::vector<uint8_t> TreeBytes(const MVarArray &tree)
{
    MStream stream;
    // A tree that cannot be serialised yields no bytes.
    if (!tree.Write(stream))
        return {};
    const uint8_t *data = stream.Data();
    return std::vector<uint8_t>(data, data + stream.GetSize());
}

} // namespace

const MVarArray *SettingsStore::Find(const MString &key) const
{
    return tree_.Find(MVariant(key));
}

bool SettingsStore::HasSetting(const MString &key) const
{
    return Find(key) != nullptr;
}

int SettingsStore::ReadIntSetting(const MString &key, int defaultValue) const
{
    const MVarArray *node = Find(key);
    return node ? node->Value.AsInt() : defaultValue;
}

void SettingsStore::WriteIntSetting(const MString &key, int value)
{
    tree_.Item(MVariant(key)).Value = MVariant(value);
}

MString SettingsStore::ReadTextSetting(const MString &key, const MString &defaultValue) const
{
    const MVarArray *node = Find(key);
    return node ? node->Value.AsString() : defaultValue;
}

void SettingsStore::WriteTextSetting(const MString &key, const MString &value)
{
    tree_.Item(MVariant(key)).Value = MVariant(value);
}

bool SettingsStore::LoadSettings(const MString &path)
{
    const bool loaded = tree_.LoadFromFile(path);
    // A failed load empties the snapshot, so the next SaveSettingsIfChanged writes the file once
    // any key exists.
    stored_ = loaded ? TreeBytes(tree_) : std::vector<uint8_t>{};
    return loaded;
}

bool SettingsStore::SaveSettings(const MString &path) const
{
    if (!tree_.SaveToFile(path))
        return false;
    // The snapshot is taken only after the file was written, so after a failed save the next
    // SaveSettingsIfChanged tries again.
    stored_ = TreeBytes(tree_);
    return true;
}

bool SettingsStore::SaveSettingsIfChanged(const MString &path)
{
    // Nothing was ever stored and nothing was set: no file is made for an untouched program.
    if (stored_.empty() && tree_.ChildCount() == 0)
        return true;
    if (TreeBytes(tree_) == stored_)
        return true;
    return SaveSettings(path);
}
