#pragma once
// SETUP: the programmer's nineteen setup items with their current choices, named by the setup
// description file; one item changed at a time and the setup record written back; the
// programmer's own save, recall and factory setup.

#include "records/messages.h"

namespace orbi {

class FileSystem;
struct Exchange;
struct InstalledSamples;

// The menu until Esc, or until the programmer refuses "[" after a recall or factory reset.
// The description file is read afresh for every menu and item screen. Not done when the
// programmer refused "[" (a refused change is shown in the menu, which goes on). The message
// of a refused save or recall stands as the command's until a refused change is shown (the
// menu then goes on clear of it). Without SETUP.TXT in the working folder the copy installed
// among `samples` is read (none: no such copy).
StepEnd runSetupMenu(Exchange& x, FileSystem& files, InstalledSamples* samples = nullptr);

// Stores `choice` (1-based) as the choice of `item` and tells the programmer: items 17-19
// by their mode command; items 1-16 by the setup record, which for item 2 moves both sides of
// the line to the new rate. The caller keeps `choice` within what the program knows for the
// item (three formats, seven rates, three modes). True when the programmer refused it (its
// message was shown under the item, and the menu goes on).
bool applySetupChoice(Exchange& x, int item, int choice);

// The highest choice of `item` the program can act on: 3 for item 1 (the serial formats),
// 7 for item 2 (the baud rates), 3 for items 17-19 (the modes), 99 otherwise.
int highestKnownChoice(int item);

}  // namespace orbi
