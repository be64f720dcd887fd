#pragma once
// An OPC UA server as a transport of libWTClient: tags are variables, named by
// NodeId text or by a plain name looked up in the server's namespaces.
#include "opc/Transporte.h"
#include "opc/ua/Cliente.h"

#include <map>

namespace opc {

class TransporteUA : public Transporte {
public:
    /// Browsing for item names stops at this depth below the Objects folder and this count.
    static constexpr int kProfundidade = 6;
    static constexpr std::size_t kMaxItens = 1000;
    /// A write the server failed for a passing reason, or whose answer was lost, is tried
    /// this many times in all, each confirmed by reading the variable back.
    static constexpr int kTentativasEscrita = 3;

    explicit TransporteUA(ua::Opcoes opcoes) : url_(opcoes.url), cliente_(std::move(opcoes)) {}

    Abertura abre() override;
    void fecha() override { cliente_.fecha(); }
    std::optional<int32_t> contaItens() override;
    std::optional<std::string> nomeItem(int32_t indice) override;
    Existe procura(const std::string& tag, std::string& referencia) override;
    std::optional<LeituraTag> le(const std::string& referencia) override;
    std::vector<std::optional<LeituraTag>> le(const std::vector<std::string>& referencias) override;
    bool escreve(const std::string& referencia, const std::string& texto) override;
    Aviso aguarda(const std::string& referencia, int esperaMs) override;
    uint64_t sessoes() const override { return cliente_.sessoesCriadas(); }
    int modoSeguranca(std::string& aviso) const override;

private:
    /// The client connected; a call after a dropped link connects again first.
    bool pronto();
    bool navega();
    /// The node of a reference in the server's namespace indexes of now.
    std::optional<ua::NodeId> localiza(const std::string& referencia);
    enum class Escrita { Feita, Recusada, Incerta };
    Escrita tentaEscrever(const ua::NodeId& no, const std::string& referencia, const std::string& texto);
    /// Whether the variable holds the value now.
    bool confirma(const ua::NodeId& no, const ua::Variante& valor);
    static void registra(const std::string& texto);
    /// A value read as the station takes it: only a good one.
    static std::optional<LeituraTag> leitura(const ua::DataValue& d, const std::string& referencia);

    std::string url_;
    ua::Cliente cliente_;
    std::optional<std::vector<std::string>> nomes_;
    std::map<std::string, ua::TipoUA> tipos_;  // per item, read once
    bool semAviso_ = false;  // told once
    bool rebaixada_ = false;  // the last try to connect again was refused as a downgrade
};

}  // namespace opc
