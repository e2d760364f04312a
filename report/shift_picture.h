#pragma once
// The shift report as a picture: an SVG of each run, its sets down and its sockets across,
// each part a square in the colour of its verdict (passed #2e9e44 green, failed #d62728 red,
// unfinished #f0b400 amber; a socket without a part in that set white) whose title names the
// step it failed at and why; under the grid a bar of each socket's yield; above it the run's
// id, device, image and times as text. The sets drawn are those of the run's grid (its first
// sets, then those with a part that did not pass; the others are counted under it).
//
// The document stands alone: no script, no link, no font to fetch (the text is in the
// viewer's monospace face). A pure function of the report's figures.

#include <string>

#include "report/shift_report.h"

namespace orbi {

// The runs drawn at most; those after them are counted under the last.
constexpr std::size_t kRunsDrawn = 200;

std::string shiftPictureSvg(const ShiftFigures& figures);

}  // namespace orbi
