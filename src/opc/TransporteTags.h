#pragma once
// The tag protocol of the PLC simulator (TagProtocol.h) as a transport of libWTClient.
#include "opc/Configuracao.h"
#include "opc/Transporte.h"

#include <memory>

namespace opc {

class TransporteTags : public Transporte {
public:
    TransporteTags(Destino destino, std::string servidor);
    // Defined in the .cpp, where Enlace is complete, as unique_ptr needs to delete it.
    ~TransporteTags() override;

    Abertura abre() override;
    void fecha() override;
    std::optional<int32_t> contaItens() override;
    std::optional<std::string> nomeItem(int32_t indice) override;
    Existe procura(const std::string& tag, std::string& referencia) override;
    std::optional<LeituraTag> le(const std::string& referencia) override;
    using Transporte::le;
    bool escreve(const std::string& referencia, const std::string& texto) override;
    /// The tag server keeps no state per client: each connection counts as a session.
    uint64_t sessoes() const override { return conexoes_; }

private:
    class Enlace;
    std::optional<std::vector<std::string>> pede(const std::vector<std::string>& pedido);

    Destino destino_;
    std::string servidor_;
    std::unique_ptr<Enlace> enlace_;
    uint64_t conexoes_ = 0;
};

}  // namespace opc
