#pragma once
// OPC UA binary encoding: the built-in types the client exchanges, little-endian.
//
// The reader trusts nothing: every length and count is checked against the bytes
// that are really there and against fixed ceilings, and nesting (Variant in Variant,
// DiagnosticInfo in DiagnosticInfo) is bounded, so a broken or hostile server can
// only make a decode fail with ErroUA.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace opc::ua {

/// A decode or protocol failure; the text is for the monitor log, never holds a secret.
class ErroUA : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The link failed (no answer, refused connection, dropped, timed out), not the server's
/// judgement of the request: trying again later may work.
class ErroEnlace : public ErroUA {
public:
    using ErroUA::ErroUA;
};

using Bytes = std::string;

/// 100-ns intervals since 1601-01-01 UTC, as both OPC UA and Windows file times count.
using DataHora = int64_t;
DataHora agoraUA();

struct NodeId {
    enum class Tipo : uint8_t { Numerico, Texto, Guid, Opaco };
    uint16_t ns = 0;
    Tipo tipo = Tipo::Numerico;
    uint32_t numero = 0;
    std::string texto;  // Texto, Opaco (raw bytes), Guid (16 raw bytes)

    static NodeId num(uint16_t ns, uint32_t n) { return {ns, Tipo::Numerico, n, {}}; }
    static NodeId str(uint16_t ns, std::string s) { return {ns, Tipo::Texto, 0, std::move(s)}; }
    bool nulo() const { return ns == 0 && tipo == Tipo::Numerico && numero == 0; }
    bool operator==(const NodeId&) const = default;
};

struct ExpandedNodeId {
    NodeId no;
    std::string namespaceUri;
    uint32_t servidor = 0;
};

/// A NodeId written as text: "i=85", "ns=2;s=Linha.DTR", "ns=1;g=...", "ns=1;b=base64",
/// "nsu=urn:x;s=...". nsu gives the namespace URI, resolved by the caller.
struct NodeIdTexto {
    NodeId no;
    std::string namespaceUri;
};
std::optional<NodeIdTexto> parseNodeId(std::string_view texto);
std::string formataNodeId(const NodeId& no);
/// "nsu=URI;..." when the URI is known (and has no ';', which would end it early), else as above.
std::string formataNodeId(const NodeIdTexto& no);

struct QualifiedName {
    uint16_t ns = 0;
    std::string nome;
};

struct LocalizedText {
    std::string locale;
    std::string texto;
};

/// Built-in type ids of the binary encoding.
enum class TipoUA : uint8_t {
    Nulo = 0, Boolean = 1, SByte = 2, Byte = 3, Int16 = 4, UInt16 = 5, Int32 = 6, UInt32 = 7,
    Int64 = 8, UInt64 = 9, Float = 10, Double = 11, String = 12, DateTime = 13, Guid = 14,
    ByteString = 15, XmlElement = 16, NodeId = 17, ExpandedNodeId = 18, StatusCode = 19,
    QualifiedName = 20, LocalizedText = 21, ExtensionObject = 22, DataValue = 23, Variant = 24,
    DiagnosticInfo = 25,
};

/// A Variant reduced to what the client needs: scalars of the simple types keep their
/// value; anything else keeps only its type and a readable text.
struct Variante {
    using Valor = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string>;
    TipoUA tipo = TipoUA::Nulo;
    bool matriz = false;
    Valor valor;
    std::vector<Variante> elementos;  // of an array, flattened

    bool vazia() const { return tipo == TipoUA::Nulo; }
};

struct DataValue {
    std::optional<Variante> valor;
    uint32_t status = 0;
    std::optional<DataHora> origem;
    std::optional<DataHora> servidor;
};

class Escritor {
public:
    void u8(uint8_t v) { b_.push_back(static_cast<char>(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void texto(std::string_view s) { bytes(s); }
    void textoNulo() { i32(-1); }
    void bytes(std::string_view s);
    void bruto(std::string_view s) { b_.append(s); }
    void nodeId(const NodeId& n);
    void qualifiedName(const QualifiedName& q);
    /// An ExtensionObject whose body is already binary-encoded; no body when tipo is null.
    void extensao(const NodeId& tipo, std::string_view corpo);
    void variante(const Variante& v);
    void dataValue(const DataValue& d);
    /// Count of an array; -1 is a null array.
    void contagem(int32_t n) { i32(n); }

    /// Overwrites 4 bytes at pos (a size field known only at the end).
    void u32Em(std::size_t pos, uint32_t v);
    std::size_t tamanho() const { return b_.size(); }
    const Bytes& dados() const { return b_; }
    Bytes leva() { return std::move(b_); }

private:
    void escalar(TipoUA tipo, const Variante::Valor& v);
    Bytes b_;
};

class Leitor {
public:
    Leitor(const char* dados, std::size_t tamanho) : p_(dados), n_(tamanho) {}
    explicit Leitor(std::string_view s) : Leitor(s.data(), s.size()) {}
    /// The reader keeps no copy: the bytes must outlive it.
    explicit Leitor(std::string&&) = delete;

    uint8_t u8();
    bool boolean() { return u8() != 0; }
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32();
    double f64();
    /// String or ByteString; a null one reads as empty.
    std::string texto() { return bytes(); }
    std::string bytes();
    std::string_view bruto(std::size_t n);
    NodeId nodeId();
    ExpandedNodeId expandedNodeId();
    QualifiedName qualifiedName();
    LocalizedText localizedText();
    /// The type id and binary body of an ExtensionObject (body empty when it has none).
    std::pair<NodeId, std::string> extensao();
    Variante variante();
    DataValue dataValue();
    void pulaDiagnostico();

    /// Array count, checked: -1 (null) reads as 0; never more than the bytes left could hold.
    std::size_t contagem(std::size_t minimoPorElemento = 1);

    std::size_t restante() const { return n_ - pos_; }
    std::size_t posicao() const { return pos_; }
    bool fim() const { return pos_ == n_; }

private:
    void precisa(std::size_t n) const;
    NodeId corpoNodeId(uint8_t forma);
    Variante varianteEm(int profundidade);
    DataValue dataValueEm(int profundidade);
    void pulaDiagnosticoEm(int profundidade);
    Variante::Valor escalar(TipoUA tipo, int profundidade);

    const char* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

/// Ceiling on any one array the server sends.
inline constexpr std::size_t kMaxElementos = 100000;
/// Ceiling on nesting of self-containing types.
inline constexpr int kMaxProfundidade = 8;

/// The value as an operator reads it: strings as they are, numbers and booleans as text
/// ("1"/"0" for booleans, as a PLC tag shows them), arrays as elements joined by ",".
std::string textoDe(const Variante& v);

/// A variant of the given built-in type from text; nothing when the text does not fit
/// the type (not a number, out of range) or the type cannot be written from text.
std::optional<Variante> converte(TipoUA tipo, std::string_view texto);

/// Quality of the classic OPC interface from a status code: good 192, uncertain 64, bad 0.
int qualidade(uint32_t status);
inline constexpr int kQualidadeBoa = 192;
inline bool statusRuim(uint32_t status) { return (status & 0x80000000u) != 0; }

}  // namespace opc::ua
