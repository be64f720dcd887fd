#pragma once
// Weights as the plant stores them: kilograms to the gram. A weight that comes out of
// arithmetic (read weight less tare, a lot's total plus a box) carries binary noise,
// 5,2 - 0,1 being a hair above 5,1; so a weight is compared with a limit, or with
// another weight, in whole grams, and a weight exactly on its limit is on it.
#include <cmath>

namespace session {

/// Kilograms as whole grams (halves away from zero).
inline double Gramas(double kg) { return std::round(kg * 1000.0); }

inline bool PesoMenor(double a, double b) { return Gramas(a) < Gramas(b); }
inline bool PesoMaior(double a, double b) { return Gramas(a) > Gramas(b); }
inline bool PesoIgual(double a, double b) { return Gramas(a) == Gramas(b); }

}  // namespace session
