#include "platform/line_renderer.h"

#include <algorithm>

namespace orbi {

void LineRenderer::finishRow(const TextScreen& screen, int row) {
    const std::size_t i = index(row);
    if (!written_[i]) return;
    written_[i] = false;
    fresh_[i] = false;
    std::string text = screen.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text == shown_[i]) return;
    shown_[i] = text;
    if (!text.empty()) sink_(text);
}

void LineRenderer::writingCell(const TextScreen& screen, int row, int column, std::uint8_t ch) {
    const std::uint8_t old = screen.cell(row, column).ch;
    if (old == ch) return;
    const std::size_t i = index(row);
    // The first character written over, of what was written since the row was last handed
    // on, hands the row on as it stands; a row being cleared then is so only once.
    if (old != ' ' && fresh_[i]) finishRow(screen, row);
    written_[i] = true;
    if (ch != ' ') fresh_[i] = true;
}

void LineRenderer::scrolling(const TextScreen& screen) {
    for (int row = 1; row <= TextScreen::kRows; ++row) finishRow(screen, row);
    std::rotate(shown_.begin(), shown_.begin() + 1, shown_.end());
    shown_.back().clear();
    written_.fill(false);
    fresh_.fill(false);
}

void LineRenderer::clearing(const TextScreen& screen) {
    for (int row = 1; row <= TextScreen::kRows; ++row) finishRow(screen, row);
    for (auto& text : shown_) text.clear();
    written_.fill(false);
    fresh_.fill(false);
}

}  // namespace orbi
