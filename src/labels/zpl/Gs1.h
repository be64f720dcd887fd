#pragma once
// The GS1 data of a GS1-128 barcode field, as a layout writes it: in parentheses (^BC
// mode D, "(01)...(10)...") or after an FNC1 (">8", in mode N). The data is split into
// its element strings and checked against the GS1 rules libzint knows (AI known, field
// length and format, check digits, dates), and against what the symbol as a whole must
// keep: an FNC1 after each variable-length field that another follows, and at most 48
// data characters.
#include <QByteArray>
#include <QString>
#include <vector>

namespace labels::zpl {

struct FaltaGs1 {
    QString ai;      ///< the AI the fault is of
    QString motivo;  ///< what is wrong, in the plant's words (libzint's own text in parentheses)
    /// "AI (01): motivo".
    QString texto() const;
};

struct ElementoGs1 {
    QByteArray ai;
    QByteArray valor;
};

struct DadosGs1 {
    std::vector<ElementoGs1> elementos;
    std::vector<FaltaGs1> faltas;
    /// The element strings as libzint reads them in GS1 mode ("[01]...[10]...").
    QByteArray colchetes() const;
};

/// Data in parentheses, "(01)09501101530003(10)ABC"; libzint puts the FNC1s in.
DadosGs1 Gs1DeParenteses(const QByteArray& dados);
/// The data after the leading FNC1, each variable-length field ended by `fnc1` (">8")
/// when another follows.
DadosGs1 Gs1DeFnc1(const QByteArray& dados, const QByteArray& fnc1 = QByteArrayLiteral(">8"));

/// Most data characters a GS1-128 symbol holds: the AIs, their data and the FNC1s
/// between fields (not the leading one).
inline constexpr int kMaximoDadosGs1 = 48;

}  // namespace labels::zpl
