/*
 * Decides by elapsed time whether to draw first, also when `now` precedes `last`.
 */
#include "ui/screen_pacing.h"

namespace orbi {

bool presentDue(std::optional<TimePoint> last, TimePoint now, Duration wait) {
    return !last || wait >= kPresentInterval || now - *last >= kPresentInterval || now < *last;
}

}  // namespace orbi
