/*
 * Fits polynomials by least squares through the normal equations. PolyFit builds the powers of x,
 * sums their products into a symmetric system and hands it to GaussJordan, which solves it by
 * elimination. GaussJordan overwrites the system matrix with its inverse, so PolyFit measures the
 * fit's quality on the separate design matrix. Failures leave as EMathError, and the caller's
 * coefficients are written only once a solution exists.
 */
#include "aftertest/curve_fit.h"

#include <cmath>
#include <utility>

EMathError::EMathError(const QString& AMessage) : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}

namespace {

const char* const SingularInSearch = "Error in GaussJordan2: matrix is singular";
const char* const SingularAtEnd = "Error in GaussJordan: matrix is singular";

[[noreturn]] void Singular(bool& AError, const char* AMessage)
{
    AError = true;
    throw EMathError(QString::fromLatin1(AMessage));
}

}  // namespace

void GaussJordan(TExtendedMatrix& A, const TExtendeds& b, TExtendeds& AX, int n, bool& AError)
{
    AError = false;
    const size_t N = static_cast<size_t>(n);
    TExtendeds rhs(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(N));
    // Per step the pivot's row and column; per column its use counter
    // (-1 unused, 0 used once).
    std::vector<int> pivotRow(N, 0), pivotCol(N, 0), used(N, -1);

    for (size_t i = 0; i < N; ++i) {
        long double big = 0;
        bool found = false;
        size_t row = 0, col = 0;
        for (size_t j = 0; j < N; ++j) {
            if (used[j] == 0)
                continue;
            for (size_t k = 0; k < N; ++k) {
                if (used[k] > 0)
                    Singular(AError, SingularInSearch);
                // The strict comparison keeps a zero or NaN element from becoming the pivot; among
                // equal sizes the first one found wins.
                if (used[k] < 0 && std::fabs(A[j][k]) > big) {
                    big = std::fabs(A[j][k]);
                    row = j;
                    col = k;
                    found = true;
                }
            }
        }
        if (!found)  // only zero candidates left: no division by a zero pivot
            Singular(AError, i + 1 < N ? SingularInSearch : SingularAtEnd);
        ++used[col];
        pivotRow[i] = static_cast<int>(row);
        pivotCol[i] = static_cast<int>(col);
        // Swapping rows brings the pivot onto the diagonal. Columns stay where they are, so the
        // solution needs no reordering; only the inverse does, further down.
        if (row != col) {
            std::swap(A[row], A[col]);
            std::swap(rhs[row], rhs[col]);
        }
        const long double p = A[col][col];
        // Writing 1 over the pivot before the division leaves 1/p in its place, so the inverse
        // grows inside A without a second matrix. A pivot of 4 leaves 0.25.
        A[col][col] = 1;
        for (size_t l = 0; l < N; ++l)
            A[col][l] /= p;
        rhs[col] /= p;
        for (size_t r = 0; r < N; ++r) {
            if (r == col)
                continue;
            const long double d = A[r][col];
            // Cleared first for the same reason: the loop below then leaves -d/p here, which is
            // the inverse's element.
            A[r][col] = 0;
            for (size_t l = 0; l < N; ++l)
                A[r][l] -= A[col][l] * d;
            rhs[r] -= rhs[col] * d;
        }
    }
    // The row exchanges, undone on the inverse's columns, last first.
    for (size_t i = N; i-- > 0;) {
        if (pivotRow[i] != pivotCol[i])
            for (size_t k = 0; k < N; ++k)
                std::swap(A[k][static_cast<size_t>(pivotRow[i])], A[k][static_cast<size_t>(pivotCol[i])]);
    }
    for (size_t j = 0; j < N; ++j)
        if (used[j] != 0)
            Singular(AError, SingularAtEnd);
    if (AX.size() < N)
        AX.resize(N);
    for (size_t i = 0; i < N; ++i)
        AX[i] = rhs[i];
}

void PolyFit(const TExtendeds& x, const TExtendeds& y, int m, int N, TExtendeds& AC, long double& r)
{
    if (m < 1)
        throw EMathError(QStringLiteral("PolyFit called with less than one term"));
    if (N < 2)
        throw EMathError(QStringLiteral("PolyFit called with less than two points"));
    const size_t M = static_cast<size_t>(m);
    const size_t P = static_cast<size_t>(N);

    // Design matrix by successive multiplication (kept for the fit's quality).
    TExtendedMatrix X(P, TExtendeds(M));
    for (size_t k = 0; k < P; ++k) {
        X[k][0] = 1;
        for (size_t j = 1; j < M; ++j)
            X[k][j] = X[k][j - 1] * x[k];
    }
    TExtendedMatrix A(M, TExtendeds(M));
    TExtendeds B(M);
    for (size_t i = 0; i < M; ++i) {
        // Element (i, j) is the sum of x^(i+j), so the matrix is symmetric: the lower half is
        // summed and mirrored.
        for (size_t j = 0; j <= i; ++j) {
            long double s = 0;
            for (size_t k = 0; k < P; ++k)
                s += X[k][j] * X[k][i];
            A[i][j] = s;
            A[j][i] = s;
        }
        long double s = 0;
        for (size_t k = 0; k < P; ++k)
            s += y[k] * X[k][i];
        B[i] = s;
    }
    TExtendeds c;
    bool error = false;
    GaussJordan(A, B, c, m, error);

    long double sse = 0, sy = 0, syy = 0;
    for (size_t k = 0; k < P; ++k) {
        long double fit = 0;
        for (size_t j = 0; j < M; ++j)
            fit += c[j] * X[k][j];
        sse += (fit - y[k]) * (fit - y[k]);
        sy += y[k];
        syy += y[k] * y[k];
    }
    const long double sst = syy - sy * sy / static_cast<long double>(N);
    const long double q = sst != 0 ? sse / sst : 0;
    // q is the share of the spread the fit leaves unexplained: sse 1 and sst 4 give q 0.25 and r =
    // sqrt(0.75), about 0.866. The root taken is not negative, so r does not tell a rising line
    // from a falling one.
    r = q < 1 ? std::sqrt(1 - q) : 0;  // a NaN q fails the test too

    if (AC.size() < M)
        AC.resize(M);
    for (size_t j = 0; j < M; ++j)
        AC[j] = c[j];
}
