#pragma once
// What a stored value becomes when it is outside the set the program offers.

// 60, 180, 300 or 600 seconds; anything else is 300.
int NormalizeVsrDuration(int seconds);
// 0..4.
int ClampFilterKind(int kind);
// One of 0, 1, 6, 7, 8, 9, 10, 11; anything else, and V (6) without a chest electrode, is 11.
int NormalizeMarkingLead(int lead, bool hasChestLead);
// Menu position (0, 1, 2) of a recording delay of 5, 10 or 15 s; -1 for other delays.
int RecordDelayItem(int seconds);
