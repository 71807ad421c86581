#include "app/settings_store.h"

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
    return tree_.LoadFromFile(path);
}

bool SettingsStore::SaveSettings(const MString &path) const
{
    return tree_.SaveToFile(path);
}
