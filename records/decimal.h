#pragma once
// Decimal numbers typed by the operator or read from the working folder's files, read the
// way the DOS program reads them.

#include <string_view>

namespace orbi {

// The decimal number at the start of `text` after its leading blanks, read as a real number
// (sign, digits, fraction, exponent); what follows it is ignored. A text that does not start
// with a number reads 0.
double leadingNumber(std::string_view text);

// The nearest whole number, halves to the even neighbour, as the integer conversion of the
// DOS program does (2.5 gives 2, 3.5 gives 4). Values beyond the range of int give 0.
int wholeNumber(double value);

}  // namespace orbi
