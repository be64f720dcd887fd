/*
 * Converts OPC UA built-in values between C++ structs, little-endian bytes and operator-readable
 * text. Escritor appends each value to one growing buffer, while Leitor advances one cursor over
 * bytes it does not own, so fields have to be read in exactly the order they were written. Larger
 * types are built from the fixed-width calls, which is why a single bounds check under Leitor
 * covers the composite reads too. Malformed input raises ErroUA on the binary side, but the text
 * parsers return an empty optional instead. A value typed as text goes through converte, then
 * Escritor::variante; a value received goes through Leitor::variante, then textoDe.
 */
#include "opc/ua/Binario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>

namespace opc::ua {

DataHora agoraUA() {
    using namespace std::chrono;
    // 1601-01-01 to 1970-01-01 in 100-ns intervals.
    constexpr int64_t kEpoca = 116444736000000000LL;
    // The clock is cut to microseconds and each one is worth ten 100-ns units, so one second after
    // the Unix epoch adds 10000000 to kEpoca. The last decimal digit of the result is therefore
    // always 0.
    return kEpoca + duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 10;
}

// ---------------------------------------------------------------- NodeId text

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Accepts the text only if the whole of it is a number that fits 32 bits. Comparing fim with the
// end rejects "12a", from_chars itself rejects a sign, and "4294967296" fails as out of range.
bool numeroDecimal(std::string_view s, uint32_t& v) {
    if (s.empty()) return false;
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    return erro == std::errc() && fim == s.data() + s.size();
}

// Returns 0 to 15, or -1 for a character that is not a hex digit. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
int valorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/// "72962b91-fa75-4ae6-8d28-b404dc7daf63" as the 16 bytes of the binary encoding
/// (first three groups little-endian).
std::optional<std::string> guidDeTexto(std::string_view s) {
    // The length is tested first so that the fixed dash positions can be indexed. Braces around
    // the GUID make it longer than 36 characters and so are refused.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
    std::string hex;
    for (char c : s)
        if (c != '-') hex += c;
    uint8_t b[16];
    for (int i = 0; i < 16; ++i) {
        const int a = valorHex(hex[2 * i]), z = valorHex(hex[2 * i + 1]);
        if (a < 0 || z < 0) return std::nullopt;
        b[i] = static_cast<uint8_t>(a * 16 + z);
    }
    std::string r(16, '\0');
    // Entry i names the text byte that goes to binary position i. For "72962b91-fa75-..." the
    // output starts 91 2b 96 72 75 fa: the 4-byte group and the two 2-byte groups are reversed,
    // and the last eight bytes keep their order.
    const int ordem[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) r[i] = static_cast<char>(b[ordem[i]]);
    return r;
}

std::string guidParaTexto(std::string_view bruto) {
    if (bruto.size() != 16) return {};
    // The same table as in guidDeTexto works here because the permutation only reverses bytes
    // inside groups, which makes it its own inverse. A change to one table has to be made in the
    // other.
    const int ordem[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // A dash precedes output bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 digit layout that
        // guidDeTexto expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        const auto c = static_cast<uint8_t>(bruto[ordem[i]]);
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view b) {
    std::string s;
    // Three bytes become four 6-bit symbols; bytes missing from the last group count as zero and
    // their symbols become '='. "Ma" gives v = 0x4D6100, whose symbols 19, 22 and 4 are "TWE",
    // followed by one '='.
    for (std::size_t i = 0; i < b.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(b[i]) << 16;
        if (i + 1 < b.size()) v |= static_cast<uint8_t>(b[i + 1]) << 8;
        if (i + 2 < b.size()) v |= static_cast<uint8_t>(b[i + 2]);
        s += kBase64[(v >> 18) & 63];
        s += kBase64[(v >> 12) & 63];
        s += i + 1 < b.size() ? kBase64[(v >> 6) & 63] : '=';
        s += i + 2 < b.size() ? kBase64[v & 63] : '=';
    }
    return s;
}

std::optional<std::string> deBase64(std::string_view s) {
    std::string r;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        // Padding ends the decoding, and whatever follows it is ignored. Unpadded text decodes
        // just as well, because output depends only on the bits gathered so far.
        if (c == '=') break;
        const char* p = std::strchr(kBase64, c);
        // strchr also matches the terminating zero of the table, so a zero character would
        // otherwise be taken for symbol 64.
        if (!p || !c) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(p - kBase64);
        bits += 6;
        // A byte is emitted as soon as eight bits are waiting, and the remainder stays in the low
        // end of acc. "TWE=" brings 18 bits: two bytes come out and the last two bits are dropped.
        // Old bits shifted off the top of acc have already been emitted.
        if (bits >= 8) {
            bits -= 8;
            r += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return r;
}

}  // namespace

// Splits off an optional namespace prefix, then reads one type letter, '=' and the identifier.
// Only the first ';' after a prefix separates, so a string identifier may itself contain ';' or
// '='. With "nsu=" the index in r.no.ns stays 0 until the caller resolves the URI.
std::optional<NodeIdTexto> parseNodeId(std::string_view t) {
    NodeIdTexto r;
    if (t.starts_with("ns=")) {
        const auto pv = t.find(';');
        uint32_t ns = 0;
        // For "ns=2;s=X" the ';' is at 4, so the digits are the one character from position 3. The
        // number is parsed as 32 bits and then limited, so 65536 is refused rather than wrapping
        // to namespace 0.
        if (pv == std::string_view::npos || !numeroDecimal(t.substr(3, pv - 3), ns) || ns > 0xffff) return std::nullopt;
        r.no.ns = static_cast<uint16_t>(ns);
        t.remove_prefix(pv + 1);
    } else if (t.starts_with("nsu=")) {
        const auto pv = t.find(';');
        // A ';' at position 4 means that the URI is empty.
        if (pv == std::string_view::npos || pv == 4) return std::nullopt;
        r.namespaceUri = std::string(t.substr(4, pv - 4));
        t.remove_prefix(pv + 1);
    }
    // An empty identifier such as "i=" passes this test; the cases below reject it themselves.
    if (t.size() < 2 || t[1] != '=') return std::nullopt;
    const std::string_view id = t.substr(2);
    switch (t[0]) {
    case 'i':
        if (!numeroDecimal(id, r.no.numero)) return std::nullopt;
        r.no.tipo = NodeId::Tipo::Numerico;
        return r;
    case 's':
        if (id.empty()) return std::nullopt;
        r.no.tipo = NodeId::Tipo::Texto;
        r.no.texto = std::string(id);
        return r;
    case 'g': {
        auto g = guidDeTexto(id);
        if (!g) return std::nullopt;
        r.no.tipo = NodeId::Tipo::Guid;
        r.no.texto = std::move(*g);
        return r;
    }
    case 'b': {
        auto b = deBase64(id);
        if (!b || b->empty()) return std::nullopt;
        r.no.tipo = NodeId::Tipo::Opaco;
        r.no.texto = std::move(*b);
        return r;
    }
    default:
        return std::nullopt;
    }
}

std::string formataNodeId(const NodeIdTexto& t) {
    if (t.namespaceUri.empty() || t.namespaceUri.find(';') != std::string::npos) return formataNodeId(t.no);
    NodeId semIndice = t.no;
    // The index is cleared so that the inner call adds no "ns=" after the URI, which parseNodeId
    // could not read back.
    semIndice.ns = 0;
    return "nsu=" + t.namespaceUri + ";" + formataNodeId(semIndice);
}

std::string formataNodeId(const NodeId& n) {
    // Namespace 0 is left out, giving "i=85" rather than "ns=0;i=85"; parseNodeId reads the
    // missing prefix as 0.
    std::string s = n.ns ? "ns=" + std::to_string(n.ns) + ";" : std::string();
    switch (n.tipo) {
    case NodeId::Tipo::Numerico: return s + "i=" + std::to_string(n.numero);
    case NodeId::Tipo::Texto: return s + "s=" + n.texto;
    case NodeId::Tipo::Guid: return s + "g=" + guidParaTexto(n.texto);
    case NodeId::Tipo::Opaco: return s + "b=" + base64(n.texto);
    }
    return s;
}

// ---------------------------------------------------------------- Escritor

void Escritor::u16(uint16_t v) {
    // Low byte first, so 0x1234 is stored as 34 12. Shifting instead of copying memory keeps the
    // result independent of the byte order of the machine.
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void Escritor::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
}

void Escritor::u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
}

void Escritor::f32(float v) {
    uint32_t b;
    // memcpy takes the bit pattern without a numeric conversion and without breaking aliasing
    // rules; 1.0f becomes 0x3F800000 and is stored as 00 00 80 3f.
    std::memcpy(&b, &v, sizeof b);
    u32(b);
}

void Escritor::f64(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    u64(b);
}

// An empty string is written with length 0, which on the wire differs from the length -1 that
// textoNulo writes.
void Escritor::bytes(std::string_view s) {
    i32(static_cast<int32_t>(s.size()));
    b_.append(s);
}

// The four bytes must already exist, since operator[] neither checks nor grows the buffer. The
// usual order is to note tamanho(), write a placeholder with u32, append the rest and then patch
// the noted position.
void Escritor::u32Em(std::size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[pos + i] = static_cast<char>(static_cast<uint8_t>(v >> (8 * i)));
}

// Chooses the shortest numeric form that holds both fields. i=85 in namespace 0 takes two bytes,
// 00 55; ns=2;i=1001 takes four, 01 02 e9 03; a namespace above 255 or a number above 65535 needs
// the seven-byte form.
void Escritor::nodeId(const NodeId& n) {
    switch (n.tipo) {
    case NodeId::Tipo::Numerico:
        if (n.ns == 0 && n.numero <= 0xff) {
            u8(0x00);
            u8(static_cast<uint8_t>(n.numero));
        } else if (n.ns <= 0xff && n.numero <= 0xffff) {
            u8(0x01);
            u8(static_cast<uint8_t>(n.ns));
            u16(static_cast<uint16_t>(n.numero));
        } else {
            u8(0x02);
            u16(n.ns);
            u32(n.numero);
        }
        return;
    case NodeId::Tipo::Texto:
        u8(0x03);
        u16(n.ns);
        texto(n.texto);
        return;
    case NodeId::Tipo::Guid:
        u8(0x04);
        u16(n.ns);
        // This field has no length prefix, so exactly 16 bytes must go out or the reader would
        // misplace everything after it. A text of another size is replaced by zeros.
        bruto(n.texto.size() == 16 ? n.texto : std::string(16, '\0'));
        return;
    case NodeId::Tipo::Opaco:
        u8(0x05);
        u16(n.ns);
        bytes(n.texto);
        return;
    }
}

void Escritor::qualifiedName(const QualifiedName& q) {
    u16(q.ns);
    texto(q.nome);
}

void Escritor::extensao(const NodeId& tipo, std::string_view corpo) {
    nodeId(tipo);
    // A null type is followed by the "no body" marker and corpo is ignored, so not even a length
    // is written.
    if (tipo.nulo()) {
        u8(0x00);
        return;
    }
    u8(0x01);
    bytes(corpo);
}

// The declared type fixes the width on the wire, whichever alternative v holds. This lets a caller
// supply an int64_t for an unsigned type, or an integer for a Double.
void Escritor::escalar(TipoUA tipo, const Variante::Valor& v) {
    const auto inteiro = [&]() -> int64_t {
        if (const auto* i = std::get_if<int64_t>(&v)) return *i;
        if (const auto* u = std::get_if<uint64_t>(&v)) return static_cast<int64_t>(*u);
        if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
        // Reached when v holds none of the three alternatives above; an unset value is thus
        // written as 0 or false.
        return 0;
    };
    const auto real = [&]() -> double {
        if (const auto* d = std::get_if<double>(&v)) return *d;
        return static_cast<double>(inteiro());
    };
    switch (tipo) {
    case TipoUA::Boolean: boolean(inteiro() != 0); return;
    case TipoUA::SByte:
    // Signed and unsigned types of one width share a case because narrowing keeps the low bits: -1
    // as SByte and 255 as Byte are both ff.
    case TipoUA::Byte: u8(static_cast<uint8_t>(inteiro())); return;
    case TipoUA::Int16:
    case TipoUA::UInt16: u16(static_cast<uint16_t>(inteiro())); return;
    case TipoUA::Int32:
    case TipoUA::UInt32:
    case TipoUA::StatusCode: u32(static_cast<uint32_t>(inteiro())); return;
    case TipoUA::Int64:
    case TipoUA::UInt64:
    case TipoUA::DateTime: u64(static_cast<uint64_t>(inteiro())); return;
    case TipoUA::Float: f32(static_cast<float>(real())); return;
    case TipoUA::Double: f64(real()); return;
    case TipoUA::String:
    case TipoUA::ByteString:
    case TipoUA::XmlElement: {
        const auto* s = std::get_if<std::string>(&v);
        if (s) texto(*s);
        else textoNulo();
        return;
    }
    // Variante::Valor has no binary form for types such as Guid or NodeId, which Leitor keeps only
    // as text. When called from variante, the type byte is already in the buffer at this point.
    default: throw ErroUA("tipo de variante que o cliente não escreve");
    }
}

void Escritor::variante(const Variante& v) {
    if (v.tipo == TipoUA::Nulo) {
        u8(0);
        return;
    }
    if (!v.matriz) {
        u8(static_cast<uint8_t>(v.tipo));
        escalar(v.tipo, v.valor);
        return;
    }
    // Bit 0x80 marks an array, so two Int32 values start with 86 02 00 00 00. Elements are encoded
    // by the type of the array, not by their own tipo. No dimensions are written, so a matrix read
    // earlier goes out as a flat list.
    u8(static_cast<uint8_t>(v.tipo) | 0x80);
    contagem(static_cast<int32_t>(v.elementos.size()));
    for (const Variante& e : v.elementos) escalar(v.tipo, e.valor);
}

void Escritor::dataValue(const DataValue& d) {
    // The mask must come first because it tells the reader which fields follow. A status of 0 is
    // omitted, and DataValue's default restores it on reading.
    uint8_t mascara = 0;
    if (d.valor) mascara |= 0x01;
    if (d.status) mascara |= 0x02;
    if (d.origem) mascara |= 0x04;
    if (d.servidor) mascara |= 0x08;
    u8(mascara);
    if (d.valor) variante(*d.valor);
    if (d.status) u32(d.status);
    if (d.origem) i64(*d.origem);
    if (d.servidor) i64(*d.servidor);
}

// ---------------------------------------------------------------- Leitor

void Leitor::precisa(std::size_t n) const {
    // Written as a subtraction because pos_ + n could wrap for a huge n. The subtraction itself
    // cannot wrap: pos_ moves only after this check has passed, so it never exceeds n_.
    if (n > n_ - pos_) throw ErroUA("mensagem OPC UA truncada");
}

uint8_t Leitor::u8() {
    precisa(1);
    return static_cast<uint8_t>(p_[pos_++]);
}

uint16_t Leitor::u16() {
    precisa(2);
    const auto* b = reinterpret_cast<const uint8_t*>(p_ + pos_);
    pos_ += 2;
    // The bytes go through uint8_t first; with a signed char, values from 0x80 up would be
    // sign-extended and spoil the high bits.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Leitor::u32() {
    precisa(4);
    const auto* b = reinterpret_cast<const uint8_t*>(p_ + pos_);
    pos_ += 4;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

uint64_t Leitor::u64() {
    // The low half is read in a statement of its own because the order of two calls within one
    // expression is unspecified, and the halves could be swapped.
    const uint64_t baixo = u32();
    return baixo | (static_cast<uint64_t>(u32()) << 32);
}

float Leitor::f32() {
    const uint32_t b = u32();
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

double Leitor::f64() {
    const uint64_t b = u64();
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::string_view Leitor::bruto(std::size_t n) {
    precisa(n);
    // The view points into the caller's buffer, so text that has to outlive that buffer must be
    // copied, as bytes() does.
    const std::string_view s(p_ + pos_, n);
    pos_ += n;
    return s;
}

std::string Leitor::bytes() {
    const int32_t n = i32();
    // Length -1 is the null string, which callers cannot tell from an empty one. Other negative
    // lengths are refused before the cast would turn them into huge sizes.
    if (n == -1) return {};
    if (n < 0) throw ErroUA("comprimento negativo em mensagem OPC UA");
    // bruto checks the length before the string is built, so a false length causes no large
    // allocation.
    return std::string(bruto(static_cast<std::size_t>(n)));
}

std::size_t Leitor::contagem(std::size_t minimoPorElemento) {
    const int32_t n = i32();
    if (n == -1) return 0;
    if (n < 0) throw ErroUA("contagem negativa em mensagem OPC UA");
    const auto c = static_cast<std::size_t>(n);
    // Dividing the remaining bytes avoids the overflow that multiplying the count could cause.
    // With 10 bytes left and at least 4 per element, a count of 2 passes and 3 is refused. The max
    // keeps a minimum of 0 from dividing by zero.
    if (c > kMaxElementos || c > restante() / std::max<std::size_t>(minimoPorElemento, 1))
        throw ErroUA("contagem maior que a mensagem OPC UA");
    return c;
}

NodeId Leitor::nodeId() {
    const uint8_t forma = u8();
    // The two high bits belong to ExpandedNodeId; a plain NodeId must not carry them.
    if (forma & 0xc0) throw ErroUA("NodeId com indicadores de ExpandedNodeId");
    return corpoNodeId(forma);
}

// Reads what follows the form byte, for both plain and expanded ids. The caller has to strip or
// reject the two high bits first, as no case here matches them.
NodeId Leitor::corpoNodeId(uint8_t forma) {
    NodeId n;
    switch (forma) {
    // The shortest form carries no namespace, so n.ns keeps its default of 0.
    case 0x00: n.numero = u8(); break;
    case 0x01:
        n.ns = u8();
        n.numero = u16();
        break;
    case 0x02:
        n.ns = u16();
        n.numero = u32();
        break;
    case 0x03:
        n.ns = u16();
        n.tipo = NodeId::Tipo::Texto;
        n.texto = texto();
        break;
    case 0x04:
        n.ns = u16();
        n.tipo = NodeId::Tipo::Guid;
        n.texto = std::string(bruto(16));
        break;
    case 0x05:
        n.ns = u16();
        n.tipo = NodeId::Tipo::Opaco;
        n.texto = bytes();
        break;
    default: throw ErroUA("forma de NodeId desconhecida");
    }
    return n;
}

ExpandedNodeId Leitor::expandedNodeId() {
    const uint8_t forma = u8();
    ExpandedNodeId e;
    // The flags arrive in the first byte but their fields come after the id, URI before server
    // index. Form 0x83 is therefore a string id followed by a URI.
    e.no = corpoNodeId(forma & 0x3f);
    if (forma & 0x80) e.namespaceUri = texto();
    if (forma & 0x40) e.servidor = u32();
    return e;
}

QualifiedName Leitor::qualifiedName() {
    QualifiedName q;
    q.ns = u16();
    q.nome = texto();
    return q;
}

LocalizedText Leitor::localizedText() {
    LocalizedText t;
    // The mask tells which parts are present; an absent one takes no bytes and stays empty.
    const uint8_t mascara = u8();
    if (mascara & 0x01) t.locale = texto();
    if (mascara & 0x02) t.texto = texto();
    return t;
}

std::pair<NodeId, std::string> Leitor::extensao() {
    NodeId tipo = nodeId();
    const uint8_t codificacao = u8();
    if (codificacao == 0) return {tipo, {}};
    // Codes 1 and 2 both put a length before the body, so either kind is read the same way. The
    // returned pair does not say which one it was.
    if (codificacao > 2) throw ErroUA("codificação de ExtensionObject desconhecida");
    return {tipo, bytes()};
}

void Leitor::pulaDiagnostico() { pulaDiagnosticoEm(0); }

void Leitor::pulaDiagnosticoEm(int profundidade) {
    // Depths 0 to 8 are accepted. The test comes before any read, which bounds the recursion
    // however long the message is.
    if (profundidade > kMaxProfundidade) throw ErroUA("DiagnosticInfo aninhado demais");
    const uint8_t mascara = u8();
    // The values are thrown away, but each one must be consumed for the cursor to land on the next
    // field. These four are all 32 bits wide, so their order does not matter here.
    for (uint8_t bit : {0x01, 0x02, 0x04, 0x08})
        if (mascara & bit) u32();
    if (mascara & 0x10) bytes();
    if (mascara & 0x20) u32();
    if (mascara & 0x40) pulaDiagnosticoEm(profundidade + 1);
}

// Values are widened to the few alternatives of Variante::Valor: signed to int64_t, unsigned to
// uint64_t, Float to double. The inner cast supplies the sign, so an SByte byte of ff becomes -1
// and not 255.
Variante::Valor Leitor::escalar(TipoUA tipo, int profundidade) {
    switch (tipo) {
    case TipoUA::Boolean: return boolean();
    case TipoUA::SByte: return static_cast<int64_t>(static_cast<int8_t>(u8()));
    case TipoUA::Byte: return static_cast<uint64_t>(u8());
    case TipoUA::Int16: return static_cast<int64_t>(static_cast<int16_t>(u16()));
    case TipoUA::UInt16: return static_cast<uint64_t>(u16());
    case TipoUA::Int32: return static_cast<int64_t>(i32());
    case TipoUA::UInt32:
    case TipoUA::StatusCode: return static_cast<uint64_t>(u32());
    case TipoUA::Int64:
    case TipoUA::DateTime: return i64();
    case TipoUA::UInt64: return u64();
    case TipoUA::Float: return static_cast<double>(f32());
    case TipoUA::Double: return f64();
    case TipoUA::String:
    case TipoUA::ByteString:
    case TipoUA::XmlElement: return texto();
    case TipoUA::Guid: return guidParaTexto(bruto(16));
    case TipoUA::NodeId: return formataNodeId(nodeId());
    // Only the id itself is kept; the namespace URI and server index are read and dropped.
    case TipoUA::ExpandedNodeId: return formataNodeId(expandedNodeId().no);
    case TipoUA::QualifiedName: return qualifiedName().nome;
    case TipoUA::LocalizedText: return localizedText().texto;
    // The body is consumed through its length so that reading can go on, yet the value stays
    // empty.
    case TipoUA::ExtensionObject: extensao(); return std::monostate{};
    case TipoUA::DataValue: {
        // The depth counter is shared by Variant, DataValue and DiagnosticInfo, so alternating
        // between them does not restart the limit. A DataValue in a top-level Variant is at depth
        // 1, and the Variant inside it at depth 2.
        const DataValue d = dataValueEm(profundidade + 1);
        return d.valor ? textoDe(*d.valor) : std::string();
    }
    case TipoUA::Variant: return textoDe(varianteEm(profundidade + 1));
    case TipoUA::DiagnosticInfo: pulaDiagnosticoEm(profundidade + 1); return std::monostate{};
    case TipoUA::Nulo: return std::monostate{};
    }
    throw ErroUA("tipo de variante desconhecido");
}

Variante Leitor::variante() { return varianteEm(0); }

Variante Leitor::varianteEm(int profundidade) {
    if (profundidade > kMaxProfundidade) throw ErroUA("Variant aninhado demais");
    Variante v;
    const uint8_t forma = u8();
    // The low six bits are the type, 0x80 marks an array and 0x40 announces dimensions. Six bits
    // reach 63, so ids above DiagnosticInfo are refused before the cast to TipoUA.
    const uint8_t id = forma & 0x3f;
    if (id > static_cast<uint8_t>(TipoUA::DiagnosticInfo)) throw ErroUA("tipo de variante desconhecido");
    v.tipo = static_cast<TipoUA>(id);
    if (!(forma & 0x80)) {
        if (forma & 0x40) throw ErroUA("dimensões em variante escalar");
        v.valor = escalar(v.tipo, profundidade);
        return v;
    }
    v.matriz = true;
    const std::size_t n = contagem();
    // Null elements take no bytes, so the count could not be checked against the message length.
    // An empty array of this type is still accepted.
    if (v.tipo == TipoUA::Nulo && n) throw ErroUA("matriz de tipo nulo");
    // The other types need at least one byte per element, so contagem has already limited n to the
    // bytes left and to kMaxElementos before this allocation.
    v.elementos.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Variante e;
        e.tipo = v.tipo;
        e.valor = escalar(v.tipo, profundidade);
        v.elementos.push_back(std::move(e));
    }
    if (forma & 0x40) {
        // The dimensions follow the elements and are read only to move past them; elementos
        // remains a flat list.
        const std::size_t dims = contagem(4);
        for (std::size_t i = 0; i < dims; ++i) i32();
    }
    return v;
}

DataValue Leitor::dataValue() { return dataValueEm(0); }

DataValue Leitor::dataValueEm(int profundidade) {
    if (profundidade > kMaxProfundidade) throw ErroUA("DataValue aninhado demais");
    DataValue d;
    const uint8_t mascara = u8();
    if (mascara & 0x01) d.valor = varianteEm(profundidade + 1);
    if (mascara & 0x02) d.status = u32();
    if (mascara & 0x04) d.origem = i64();
    // Each optional 16-bit field follows its own timestamp, so the test for 0x10 has to stand
    // before the one for 0x08. Sorting the tests by bit value would misread the server time.
    if (mascara & 0x10) u16();
    if (mascara & 0x08) d.servidor = i64();
    if (mascara & 0x20) u16();
    return d;
}

// ---------------------------------------------------------------- values as text

namespace {

std::string textoReal(double d) {
    char buf[64];
    // to_chars gives the shortest digits that read back as the same double, with a point whatever
    // the locale.
    const auto [fim, erro] = std::to_chars(buf, buf + sizeof buf, d);
    return erro == std::errc() ? std::string(buf, fim) : std::string();
}

// The alternative held decides the format; tipo matters only for a Float. A Float of 0.1 is held
// as 0.10000000149011612, and narrowing it first prints "0.1". A DateTime comes out as its raw
// tick count, and an unset value as empty text.
std::string textoEscalar(TipoUA tipo, const Variante::Valor& v) {
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* u = std::get_if<uint64_t>(&v)) return std::to_string(*u);
    if (const auto* d = std::get_if<double>(&v)) {
        // A Float shows the digits a Float holds, not the double it widened to.
        if (tipo == TipoUA::Float) {
            char buf[64];
            const auto [fim, erro] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(*d));
            if (erro == std::errc()) return std::string(buf, fim);
        }
        return textoReal(*d);
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

template <typename T>
std::optional<T> inteiro(std::string_view s) {
    T v{};
    // from_chars does not accept a leading plus sign, so it is removed here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || erro != std::errc() || fim != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string_view apara(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string textoDe(const Variante& v) {
    if (!v.matriz) return textoEscalar(v.tipo, v.valor);
    std::string s;
    for (std::size_t i = 0; i < v.elementos.size(); ++i) {
        // The comma goes before each element but the first. An element without a value still gets
        // its place, so a gap shows as two commas in a row.
        if (i) s += ',';
        s += textoEscalar(v.tipo, v.elementos[i].valor);
    }
    return s;
}

// Stores the same alternative that Leitor::escalar would for the type, so the result suits both
// Escritor::variante and textoDe. Types such as DateTime or Guid reach the default and give
// nothing.
std::optional<Variante> converte(TipoUA tipo, std::string_view texto) {
    Variante v;
    v.tipo = tipo;
    const std::string_view t = apara(texto);
    const auto assinado = [&](int64_t min, int64_t max) -> bool {
        const auto i = inteiro<int64_t>(t);
        // The text is parsed at 64 bits and then compared with the limits of the type, so "200"
        // for an SByte is refused instead of wrapping to -56.
        if (!i || *i < min || *i > max) return false;
        v.valor = *i;
        return true;
    };
    const auto semSinal = [&](uint64_t max) -> bool {
        // Parsing as unsigned makes from_chars reject a minus sign, so "-1" gives nothing rather
        // than a huge number.
        const auto u = inteiro<uint64_t>(t);
        if (!u || *u > max) return false;
        v.valor = *u;
        return true;
    };
    switch (tipo) {
    case TipoUA::Boolean: {
        std::string minusculo(t);
        std::transform(minusculo.begin(), minusculo.end(), minusculo.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (minusculo == "1" || minusculo == "true") v.valor = true;
        else if (minusculo == "0" || minusculo == "false") v.valor = false;
        else return std::nullopt;
        return v;
    }
    case TipoUA::SByte: return assinado(-128, 127) ? std::optional(v) : std::nullopt;
    case TipoUA::Byte: return semSinal(0xff) ? std::optional(v) : std::nullopt;
    case TipoUA::Int16: return assinado(-32768, 32767) ? std::optional(v) : std::nullopt;
    case TipoUA::UInt16: return semSinal(0xffff) ? std::optional(v) : std::nullopt;
    case TipoUA::Int32:
        return assinado(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()) ? std::optional(v)
                                                                                                   : std::nullopt;
    case TipoUA::UInt32: return semSinal(0xffffffffu) ? std::optional(v) : std::nullopt;
    case TipoUA::Int64:
        return assinado(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()) ? std::optional(v)
                                                                                                   : std::nullopt;
    case TipoUA::UInt64: return semSinal(std::numeric_limits<uint64_t>::max()) ? std::optional(v) : std::nullopt;
    case TipoUA::Float:
    case TipoUA::Double: {
        std::string s(t);
        std::replace(s.begin(), s.end(), ',', '.');  // a decimal comma as the station's operators write it
        double d = 0;
        // "3,5" has become "3.5" by now. With a thousands separator, "1.234,5" becomes "1.234.5";
        // parsing stops at the second point and the text is refused rather than misread.
        const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (s.empty() || erro != std::errc() || fim != s.data() + s.size()) return std::nullopt;
        // Escritor later narrows the value to float, which is undefined outside its range, so 1e39
        // is refused here although a double can hold it.
        if (tipo == TipoUA::Float && std::abs(d) > std::numeric_limits<float>::max()) return std::nullopt;
        v.valor = d;
        return v;
    }
    case TipoUA::String:
    case TipoUA::ByteString:
    // Uses the untrimmed text, since spaces at the ends of a string belong to the value. A
    // ByteString takes the characters as its raw bytes.
    case TipoUA::XmlElement: v.valor = std::string(texto); return v;
    default: return std::nullopt;
    }
}

int qualidade(uint32_t status) {
    // The top two bits hold the severity: 0x40000000 gives 1 and so 64, while 0x80000000 gives 2
    // and so 0. The value 3 also counts as bad, in agreement with statusRuim, which tests the top
    // bit.
    switch (status >> 30) {
    case 0: return 192;
    case 1: return 64;
    default: return 0;
    }
}

}  // namespace opc::ua
