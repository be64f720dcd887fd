#pragma once
// What libWTClient needs of a way to reach a PLC's tags: the OPC UA client or the
// tag protocol of the simulator. One connection owns one transport and serialises
// the calls on it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace opc {

struct LeituraTag {
    std::string texto;
    bool vazio = false;
    int64_t instante = 0;  // file time
    int qualidade = 0;
};

class Transporte {
public:
    virtual ~Transporte() = default;

    /// Connects (again); false when the server cannot be reached or refuses.
    virtual bool abre() = 0;
    virtual void fecha() = 0;

    virtual std::optional<int32_t> contaItens() = 0;
    virtual std::optional<std::string> nomeItem(int32_t indice) = 0;

    enum class Existe { Sim, Nao, Falha };
    /// Whether the server has the tag; on Sim, referencia is what le and escreve take.
    virtual Existe procura(const std::string& tag, std::string& referencia) = 0;
    virtual std::optional<LeituraTag> le(const std::string& referencia) = 0;
    virtual bool escreve(const std::string& referencia, const std::string& texto) = 0;
};

}  // namespace opc
