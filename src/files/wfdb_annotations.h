#pragma once
// A PhysioNet annotation file in the MIT format (.atr, .qrs, LUDB's per-lead delineations):
// 16-bit little-endian words, a code in the top 6 bits and a time step in the low 10, with the
// SKIP, NUM, SUB, CHN and AUX words that modify the annotation they follow (SKIP: the next).
//
//     std::vector<WfdbAnnotation> beats;
//     MString why;
//     if (!ReadWfdbAnnotations("mitdb/100.atr", beats, why)) ...

#include "foundation/mstring.h"

#include <cstdint>
#include <string>
#include <vector>

struct WfdbAnnotation {
    int64_t Sample = 0; // frame number in the record
    int Code = 0;       // 1 N, 5 V, 8 A, 24 p, 27 t, 39 '(', 40 ')', ...
    int SubType = 0;
    int Channel = 0;
    int Number = 0;
    std::string Aux;
};

// Annotation files of a whole day hold a few million words; refuse anything far beyond.
constexpr int64_t kMaxWfdbAnnotationBytes = int64_t(256) << 20;

// False, with `why` naming the byte where the words stop making sense.
bool ParseWfdbAnnotations(const uint8_t *bytes, size_t count, std::vector<WfdbAnnotation> &out, MString &why);
bool ReadWfdbAnnotations(const MString &path, std::vector<WfdbAnnotation> &out, MString &why);

// Codes of beats (normal, bundle-branch block, premature, escape, paced, fusion, unclassified).
bool IsWfdbBeatCode(int code);
// The one- or two-letter mnemonic the annotation tools print ("N", "V", "(", "p"); "" when unknown.
const char *WfdbCodeMnemonic(int code);
