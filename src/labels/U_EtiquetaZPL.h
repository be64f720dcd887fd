#pragma once
// Label layouts in the Zebra Programming Language: the parameters a label SQL may
// use, the printing of a ZPL layout row by row, and the writers that send a text to
// a printer port or to a spool printer.
#include "platform/db/Variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace labels {

/// Field-type codes declared on the query parameters.
namespace tipo {
inline constexpr quint8 String = 1;
inline constexpr quint8 Integer = 3;
inline constexpr quint8 Float = 6;
inline constexpr quint8 DateTime = 11;
}  // namespace tipo

struct TParametrosEtiqueta {
    QString nome;        // as written in the label SQL, without the colon
    db::Variant valor;   // may be Null
    quint8 tipoDados = tipo::String;
};
using PParametrosEtiqueta = TParametrosEtiqueta*;

/// The parameter list of one label; it owns its records.
class TParametrosEtiquetaList {
public:
    /// Takes the record over and returns its index.
    int Add(std::unique_ptr<TParametrosEtiqueta> parametro);
    PParametrosEtiqueta Get(int index) const;
    /// The first record whose name equals the given one ignoring case; nullptr when none.
    PParametrosEtiqueta GetParam(const QString& nome) const;
    int Count() const { return static_cast<int>(itens_.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> itens_;
};

/// Prints a ZPL layout: one label per row of its SQL, markers replaced by the row's
/// columns, each label sent with EnviaImpressora and its usage stamped. Returns true
/// when every row was handled; a failure raises with the text the operator reads.
/// `aoEnviar` is told each label text once it has reached the printer.
bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList& parametros, const QString& portaImpressora,
                        const QString& sqlSubstituta, const QString& resolucaoSubstituta, double idLayoutExp,
                        const std::function<void(const QString&)>& aoEnviar = {});

/// Tells `aoEnviar` (when set) of a text sent; a failure there never fails the label.
void AvisaEnvio(const std::function<void(const QString&)>& aoEnviar, const QString& texto);

/// Sends a label text to a port: "GENERIC" to the spooler, "TSPRN" to the current
/// printer as text lines, anything else opened as a file or device (UTF-8, CR LF at
/// the end). Raises with the operator's text on failure; a blank text sends nothing.
void EnviaImpressora(const QString& texto, const QString& porta);

/// Sends a text unchanged as a raw document to the first printer whose name holds the
/// key (or the current printer). Never raises; false when the document was not queued.
bool ImprimeSpoolGenerico(const QString& chave, const QString& texto);

/// A label being composed: its text and, for each character, whether it came from a
/// value (the layout's own characters are commands and trusted text; a value's never are).
class TTextoEtiqueta {
public:
    TTextoEtiqueta() = default;
    explicit TTextoEtiqueta(const QString& layout);

    void acrescenta(const QString& texto, bool valor);
    void acrescenta(const TTextoEtiqueta& outro) { acrescenta(outro, 0, outro.texto_.size()); }
    /// Every occurrence of the marker, ignoring case, becomes the value.
    void substitui(const QString& marcador, const QString& valor);
    bool contem(const QString& marcador) const;
    /// Without leading and trailing blanks and control characters.
    TTextoEtiqueta aparado() const;
    const QString& texto() const { return texto_; }
    /// The layout's own text starts a ZPL label ("^XA").
    bool ehZPL() const;

    /// The text for a ZPL printer: a value can never start a command. Inside a field's
    /// data (after ^FD or ^FV) its "^" and "~" become hexadecimal escapes under the
    /// field's ^FH (added to the field when it has none and a value needs it); anywhere
    /// else, where ZPL has no escape, they are left out.
    QString zpl() const;

private:
    void acrescenta(const TTextoEtiqueta& outro, qsizetype de, qsizetype ate);
    QString dadosDoCampo(qsizetype inicio, qsizetype fim, bool fh, QChar indicador) const;

    QString texto_;
    std::vector<bool> doValor_;
};

/// One label: every plain "<<COL>>" and wide "<<UNICODE COL>>" marker of the columns,
/// in column order, replaced by the row's values (wide ones are hexadecimal UTF-16).
/// A value prints as text: its "^" and "~" are hex escapes of its field (^FH), and are
/// left out where a value stands outside any field's data.
QString SubstituiMarcadores(const QString& zpl, const QStringList& colunas, const QStringList& valores);

// Text conversions as the workstation makes them (decimal comma, short date format).
QString TextoNumero(double valor);
QString TextoValor(const db::Variant& valor);
/// Trimmed of leading and trailing blanks and control characters.
QString TrimBrancos(const QString& texto);
inline bool EmBranco(const QString& texto) { return TrimBrancos(texto).isEmpty(); }

/// A value converted to the type of a type code (Null stays Null); raises when it does not convert.
db::Variant ValorDoTipo(const db::Variant& valor, quint8 tipoDados);
db::FieldType TipoCampo(quint8 tipoDados);

}  // namespace labels

namespace db {
class TParam;
}

namespace labels {

/// Declares a query parameter's type and binds the value converted to it; raises when
/// the value does not convert.
void VinculaParametro(db::TParam parametro, quint8 tipoDados, const db::Variant& valor);

}  // namespace labels
