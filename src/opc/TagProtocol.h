#pragma once
// The PLC tag server protocol spoken by libWTClient and the tag server simulator.
//
// TCP; each request is one line and gets one reply line; UTF-8; lines end with LF;
// fields are separated by TAB, and inside a field "\\", "\t", "\n" and "\r" stand
// for a backslash, a tab, a line feed and a carriage return.
//
//   CONNECT <server>     OK | ERR <text>           the tag server answers to one name
//   COUNT                OK <n>                    number of tag names offered
//   NAME <index>         OK <name> | ERR <text>    zero-based
//   CHECK <tag>          OK | ERR <text>           ERR: no such tag
//   READ <tag>           OK <quality> <filetime> <value> | ERR <text>
//                        filetime: decimal 100-ns intervals since 1601-01-01 UTC;
//                        quality 192 = good
//   WRITE <tag> <value>  OK | ERR <text>
//   BYE                  OK, then the server closes the connection
//
// Every request but CONNECT is refused (ERR) until CONNECT succeeded. A line longer
// than kMaxLinha ends the connection. Requests carry tag names, not handles, so a
// client can reconnect and go on without registering anything again.
#include <string>
#include <vector>

namespace opc::protocolo {

inline constexpr std::size_t kMaxLinha = 4096;
inline constexpr int kQualidadeBoa = 192;

inline std::string escapa(const std::string& campo) {
    std::string s;
    s.reserve(campo.size());
    for (char c : campo) {
        switch (c) {
        case '\\': s += "\\\\"; break;
        case '\t': s += "\\t"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        default: s += c;
        }
    }
    return s;
}

inline std::string desescapa(const std::string& campo) {
    std::string s;
    s.reserve(campo.size());
    for (std::size_t i = 0; i < campo.size(); ++i) {
        if (campo[i] != '\\' || i + 1 == campo.size()) {
            s += campo[i];
            continue;
        }
        switch (campo[++i]) {
        case 't': s += '\t'; break;
        case 'n': s += '\n'; break;
        case 'r': s += '\r'; break;
        default: s += campo[i];
        }
    }
    return s;
}

/// One line (without its LF) from fields.
inline std::string monta(const std::vector<std::string>& campos) {
    std::string linha;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i) linha += '\t';
        linha += escapa(campos[i]);
    }
    return linha;
}

/// The fields of one line (a trailing CR is tolerated).
inline std::vector<std::string> separa(std::string linha) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    std::vector<std::string> campos;
    std::string atual;
    for (char c : linha) {
        if (c == '\t') {
            campos.push_back(desescapa(atual));
            atual.clear();
        } else {
            atual += c;
        }
    }
    campos.push_back(desescapa(atual));
    return campos;
}

}  // namespace opc::protocolo
