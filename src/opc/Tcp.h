#pragma once
// A TCP connection of the OPC client library whose every wait ends at a deadline, shared
// by the tag-protocol and the OPC UA transports. Plain POSIX: the library is loaded into
// the host's process and depends on nothing of the station.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace opc::tcp {

using Relogio = std::chrono::steady_clock;

/// Milliseconds left until the deadline (0 once it has passed), as poll takes them.
int restante(Relogio::time_point limite);

enum class Conexao { Feita, NomeDesconhecido, Inalcancavel };
enum class Resultado { Ok, TempoEsgotado, Caiu };

class Soquete {
public:
    Soquete() = default;
    ~Soquete() { fecha(); }
    Soquete(const Soquete&) = delete;
    Soquete& operator=(const Soquete&) = delete;

    bool aberto() const { return fd_ >= 0; }
    void fecha();
    /// The first address of the name that accepts the connection by the deadline; the name
    /// is resolved within it too, and each address has its share of the time left.
    Conexao conecta(const std::string& host, const std::string& porta, Relogio::time_point limite);
    /// All of it, or why not.
    Resultado envia(std::string_view dados, Relogio::time_point limite);
    /// Waits for something to read and reads up to `tamanho` bytes of it into `destino`.
    Resultado recebe(char* destino, std::size_t tamanho, std::size_t& lidos, Relogio::time_point limite);

private:
    int fd_ = -1;
};

}  // namespace opc::tcp
