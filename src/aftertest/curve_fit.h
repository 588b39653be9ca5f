#pragma once
#include <QString>
#include <stdexcept>
#include <vector>

// Least-squares polynomials for the calibration tools. Everything is
// computed in long double, the x87 extended format on the machines the
// calibration constants are made on, so the constants match the precision
// they are stored in.

using TExtendeds = std::vector<long double>;
// Rows of columns, [row][column], both from 0.
using TExtendedMatrix = std::vector<TExtendeds>;

// A calculation that cannot be done (too few points, a singular system, a
// value outside a formula's domain). The message is fixed per cause.
class EMathError : public std::runtime_error {
public:
    explicit EMathError(const QString& AMessage);
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Solves A x = b by Gauss-Jordan elimination with full pivoting. A (n x n)
// is replaced by its inverse; the solution goes to the first n places of
// AX (grown to n when shorter). AError is set before any raise and cleared on
// success. Raises EMathError "Error in GaussJordan2: matrix is singular"
// when a step finds no usable pivot (a column already used, or only zero
// candidates before the last step), "Error in GaussJordan: matrix is
// singular" when the last step finds none or a column was not used once.
void GaussJordan(TExtendedMatrix& A, const TExtendeds& b, TExtendeds& AX, int n, bool& AError);

// Fits c0 + c1 x + ... + c(m-1) x^(m-1) to the first N points; the
// coefficients go to the first m places of AC (grown to m when shorter;
// further places kept), r is the correlation coefficient (0 when the fit
// is no better than the mean). Raises "PolyFit called with less than one
// term" (m < 1), "PolyFit called with less than two points" (N < 2) and the
// errors of GaussJordan.
void PolyFit(const TExtendeds& x, const TExtendeds& y, int m, int N, TExtendeds& AC, long double& r);
