#pragma once
// Rule bases in another language: the Russian rule source keeps every bound, and a texts file of the
// other language supplies only its texts, by item number. The merge puts those texts into a copy of
// the Russian source, so a threshold can never differ between languages.
//
// Texts file (UTF-8; blank lines and lines starting with '#' are skipped):
//   texts: name: disease: explanation:   the line prefixes whose text is translated
//   items: disease: explanation:         the prefixes that begin a new item (numbered from 1;
//                                        lines before the first item belong to item 0)
//   3 explanation: <the Russian text>    an item number, a prefix and the Russian text it replaces
//   = <the translation>                  on the next line
// Every translated line of the Russian source needs an entry whose Russian text is the line's own;
// a changed Russian text, a missing or a surplus entry fails the merge, so a reworded rule (or a
// shifted numbering) cannot go out with a stale translation.

#include <string>

// False with the reason (naming the line) when the texts file is malformed or does not match the
// Russian source; `merged` is then empty.
bool MergeRuleTexts(const std::string &russianSource, const std::string &texts, std::string &merged, std::string &why);
