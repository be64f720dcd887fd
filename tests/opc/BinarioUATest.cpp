// The OPC UA binary encoding against byte sequences of the encoding rules, and the
// decoder's refusal of what a broken server might send.
#include "opc/Configuracao.h"
#include "opc/ua/Cliente.h"
#include "opc/ua/Mensagens.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using namespace opc::ua;

/// "01 FE ff" -> bytes.
std::string hex(std::string_view texto) {
    std::string r;
    int alto = -1;
    for (char c : texto) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (alto < 0) {
            alto = v;
        } else {
            r += static_cast<char>(alto * 16 + v);
            alto = -1;
        }
    }
    return r;
}

std::string comoHex(std::string_view b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        if (!s.empty()) s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

Variante escalar(TipoUA t, Variante::Valor v) {
    Variante r;
    r.tipo = t;
    r.valor = std::move(v);
    return r;
}

TEST(CodificacaoUA, TiposBasicosComoAsRegrasDeCodificacaoMostram) {
    struct Caso {
        const char* nome;
        std::function<void(Escritor&)> escreve;
        const char* bytes;
    };
    const std::vector<Caso> casos = {
        {"Boolean", [](Escritor& e) { e.boolean(true); }, "01"},
        {"Int16 -2", [](Escritor& e) { e.u16(static_cast<uint16_t>(-2)); }, "FE FF"},
        {"UInt32", [](Escritor& e) { e.u32(1000000000); }, "00 CA 9A 3B"},
        {"Float -6.5", [](Escritor& e) { e.f32(-6.5f); }, "00 00 D0 C0"},
        {"Double 6", [](Escritor& e) { e.f64(6.0); }, "00 00 00 00 00 00 18 40"},
        {"String UTF-8", [](Escritor& e) { e.texto("\xE6\xB0\xB4" "Boy"); }, "06 00 00 00 E6 B0 B4 42 6F 79"},
        {"String nula", [](Escritor& e) { e.textoNulo(); }, "FF FF FF FF"},
        {"NodeId dois bytes", [](Escritor& e) { e.nodeId(NodeId::num(0, 72)); }, "00 48"},
        {"NodeId quatro bytes", [](Escritor& e) { e.nodeId(NodeId::num(5, 1025)); }, "01 05 01 04"},
        {"NodeId numérico", [](Escritor& e) { e.nodeId(NodeId::num(2, 70000)); }, "02 02 00 70 11 01 00"},
        {"NodeId texto", [](Escritor& e) { e.nodeId(NodeId::str(1, "Hot\xE6\xB0\xB4")); },
         "03 01 00 06 00 00 00 48 6F 74 E6 B0 B4"},
        {"NodeId guid",
         [](Escritor& e) { e.nodeId(parseNodeId("ns=1;g=72962b91-fa75-4ae6-8d28-b404dc7daf63")->no); },
         "04 01 00 91 2B 96 72 75 FA E6 4A 8D 28 B4 04 DC 7D AF 63"},
        {"NodeId opaco", [](Escritor& e) { e.nodeId(parseNodeId("ns=1;b=AQID")->no); }, "05 01 00 03 00 00 00 01 02 03"},
        {"Variant Int32", [](Escritor& e) { e.variante(escalar(TipoUA::Int32, int64_t{5})); }, "06 05 00 00 00"},
        {"Variant Boolean", [](Escritor& e) { e.variante(escalar(TipoUA::Boolean, true)); }, "01 01"},
        {"Variant String", [](Escritor& e) { e.variante(escalar(TipoUA::String, std::string("ab"))); },
         "0C 02 00 00 00 61 62"},
        {"Variant nulo", [](Escritor& e) { e.variante({}); }, "00"},
        {"DataValue só valor",
         [](Escritor& e) {
             DataValue d;
             d.valor = escalar(TipoUA::Int16, int64_t{-1});
             e.dataValue(d);
         },
         "01 04 FF FF"},
        {"ExtensionObject sem corpo", [](Escritor& e) { e.extensao({}, {}); }, "00 00 00"},
    };
    for (const Caso& c : casos) {
        Escritor e;
        c.escreve(e);
        EXPECT_EQ(comoHex(e.dados()), comoHex(hex(c.bytes))) << c.nome;
    }
}

TEST(CodificacaoUA, DecodificaNodeIdsVariantesEDataValues) {
    {
        const std::string b = hex("01 05 01 04  03 01 00 06 00 00 00 48 6F 74 E6 B0 B4  80 48 05 00 00 00 75 72 6E 3A 78");
        Leitor l(b);
        EXPECT_EQ(l.nodeId(), NodeId::num(5, 1025));
        EXPECT_EQ(l.nodeId(), NodeId::str(1, "Hot\xE6\xB0\xB4"));
        const ExpandedNodeId e = l.expandedNodeId();
        EXPECT_EQ(e.no, NodeId::num(0, 72));
        EXPECT_EQ(e.namespaceUri, "urn:x");
        EXPECT_TRUE(l.fim());
    }
    struct Caso {
        const char* bytes;
        TipoUA tipo;
        const char* texto;
    };
    const std::vector<Caso> variantes = {
        {"01 01", TipoUA::Boolean, "1"},
        {"02 FE", TipoUA::SByte, "-2"},
        {"04 FE FF", TipoUA::Int16, "-2"},
        {"05 FE FF", TipoUA::UInt16, "65534"},
        {"07 00 CA 9A 3B", TipoUA::UInt32, "1000000000"},
        {"0A 00 00 D0 C0", TipoUA::Float, "-6.5"},
        {"0A CD CC CC 3D", TipoUA::Float, "0.1"},  // the float's digits, not its double's
        {"0B 00 00 00 00 00 00 18 40", TipoUA::Double, "6"},
        {"0C 06 00 00 00 E6 B0 B4 42 6F 79", TipoUA::String, "\xE6\xB0\xB4" "Boy"},
        {"0C FF FF FF FF", TipoUA::String, ""},
        {"11 01 02 01 04", TipoUA::NodeId, "ns=2;i=1025"},
        {"15 03 02 00 00 00 70 74 01 00 00 00 41", TipoUA::LocalizedText, "A"},
        {"84 02 00 00 00 01 00 02 00", TipoUA::Int16, "1,2"},
        {"C6 02 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00", TipoUA::Int32, "1,2"},
        {"18 06 07 00 00 00", TipoUA::Variant, "7"},
        {"16 01 00 03 01 01 04 00 00 00 DE AD BE EF", TipoUA::ExtensionObject, ""},
    };
    for (const Caso& c : variantes) {
        const std::string b = hex(c.bytes);
        Leitor l(b);
        const Variante v = l.variante();
        EXPECT_EQ(v.tipo, c.tipo) << c.bytes;
        EXPECT_EQ(textoDe(v), c.texto) << c.bytes;
        EXPECT_TRUE(l.fim()) << c.bytes;
    }

    // Value, status, source time with picoseconds, server time.
    const std::string b = hex("1F 04 07 00 00 00 40 00  01 02 03 04 05 06 07 08  10 00  11 12 13 14 15 16 17 18");
    Leitor l(b);
    const DataValue d = l.dataValue();
    ASSERT_TRUE(d.valor);
    EXPECT_EQ(textoDe(*d.valor), "7");
    EXPECT_EQ(d.status, 0x00400000u);
    EXPECT_EQ(d.origem, int64_t{0x0807060504030201});
    EXPECT_EQ(d.servidor, int64_t{0x1817161514131211});
    EXPECT_TRUE(l.fim());
}

TEST(CodificacaoUA, DadosQueNaoCabemNaMensagemSaoRecusados) {
    std::string aninhado;
    for (int i = 0; i < 40; ++i) aninhado += "18 ";  // Variant in Variant in ...
    std::string diagnosticos;
    for (int i = 0; i < 40; ++i) diagnosticos += "40 ";
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"texto maior que o resto", "0C 05 00 00 00 41"},
        {"comprimento negativo", "0C FE FF FF FF"},
        {"matriz enorme", "86 FF FF FF 7F 00"},
        {"matriz maior que o resto", "86 03 00 00 00 01 00 00 00"},
        {"tipo desconhecido", "1E"},
        {"dimensões em escalar", "46 01 00 00 00"},
        {"NodeId de forma desconhecida", "11 06 00"},
        {"ExtensionObject de codificação desconhecida", "16 00 00 07"},
        {"aninhamento sem fim", aninhado + "00"},
        {"DiagnosticInfo sem fim", "19 " + diagnosticos + "00"},
        {"vazio", ""},
    };
    for (const auto& [nome, bytes] : casos) {
        const std::string b = hex(bytes);
        Leitor l(b);
        EXPECT_THROW(l.variante(), ErroUA) << nome;
    }
}

// ---------------------------------------------------------------- chunks

/// One MSG chunk as an unsecured channel sends it, its final byte set by the test.
Bytes pedaco(char final, uint32_t canal, uint32_t token, uint32_t seq, uint32_t pedido, std::string_view corpo) {
    const std::vector<Bytes> pedacos = Protecao().pedacos("MSG", canal, token, pedido, [seq] { return seq; }, corpo, 1 << 16);
    Bytes b = pedacos.at(0);
    b[3] = final;
    return b;
}

TEST(PedacosUA, HelloEPedacoDeMensagem) {
    EXPECT_EQ(comoHex(hello(Limites{}, "opc.tcp://a")),
              comoHex(hex("48 45 4C 46 2B 00 00 00  00 00 00 00  00 00 01 00  00 00 01 00  00 00 40 00  80 00 00 00"
                          "0B 00 00 00 6F 70 63 2E 74 63 70 3A 2F 2F 61")));
    EXPECT_EQ(comoHex(pedaco('F', 7, 9, 3, 4, "\x01")),
              comoHex(hex("4D 53 47 46 19 00 00 00  07 00 00 00  09 00 00 00  03 00 00 00  04 00 00 00  01")));
}

TEST(PedacosUA, MontadorJuntaPedacosEConfereCadaCabecalho) {
    Limites limites;
    limites.tamanhoMaximo = 64;
    limites.pedacosMaximos = 3;
    const auto novo = [&] {
        Montador m(limites);
        m.canal(7);
        m.tokens(9, 0);
        return m;
    };
    {
        Montador m = novo();
        EXPECT_FALSE(m.adiciona(pedaco('C', 7, 9, 10, 1, "ab")));
        const auto msg = m.adiciona(pedaco('F', 7, 9, 11, 1, "cd"));
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->corpo, "abcd");
        EXPECT_EQ(msg->pedido, 1u);
        EXPECT_TRUE(m.adiciona(pedaco('F', 7, 9, 12, 2, "e")));  // the next message
    }
    {
        // Renewed: the token before is taken until the server uses the new one, not after.
        Montador m = novo();
        m.tokens(9, 8);
        EXPECT_TRUE(m.adiciona(pedaco('F', 7, 8, 1, 1, "a")));
        EXPECT_TRUE(m.adiciona(pedaco('F', 7, 9, 2, 2, "b")));
        EXPECT_THROW(m.adiciona(pedaco('F', 7, 8, 3, 3, "c")), ErroUA);
    }
    struct Caso {
        const char* nome;
        std::vector<Bytes> pedacos;
    };
    Bytes tamanhoErrado = pedaco('F', 7, 9, 1, 1, "x");
    tamanhoErrado[4] = 100;
    Bytes erro = "ERRF" + std::string(4, '\0');
    {
        Escritor e;
        e.bruto("ERRF");
        e.u32(0);
        e.u32(0x80020000);
        e.texto("falhou");
        e.u32Em(4, static_cast<uint32_t>(e.tamanho()));
        erro = e.leva();
    }
    const std::vector<Caso> ruins = {
        {"outro canal", {pedaco('F', 8, 9, 1, 1, "x")}},
        {"token desconhecido", {pedaco('F', 7, 5, 1, 1, "x")}},
        {"sequência quebrada", {pedaco('C', 7, 9, 1, 1, "x"), pedaco('F', 7, 9, 3, 1, "y")}},
        {"mensagens misturadas", {pedaco('C', 7, 9, 1, 1, "x"), pedaco('F', 7, 9, 2, 2, "y")}},
        {"pedaços demais", {pedaco('C', 7, 9, 1, 1, "a"), pedaco('C', 7, 9, 2, 1, "b"), pedaco('C', 7, 9, 3, 1, "c"),
                            pedaco('F', 7, 9, 4, 1, "d")}},
        {"mensagem grande demais", {pedaco('C', 7, 9, 1, 1, std::string(40, 'a')), pedaco('F', 7, 9, 2, 1, std::string(40, 'b'))}},
        {"tamanho diferente do anunciado", {tamanhoErrado}},
        {"abortada", {pedaco('A', 7, 9, 1, 1, hex("02 00 02 80 FF FF FF FF"))}},
        {"erro do servidor", {erro}},
        {"cabeçalho curto", {std::string("MSGF\x04\0\0\0", 8)}},
    };
    for (const Caso& c : ruins) {
        Montador m = novo();
        EXPECT_THROW(
            {
                for (const Bytes& p : c.pedacos) m.adiciona(p);
            },
            ErroUA)
            << c.nome;
    }
    try {
        Montador m = novo();
        m.adiciona(erro);
    } catch (const ErroUA& e) {
        EXPECT_STREQ(e.what(), "o servidor OPC UA fechou o canal: BadInternalError (0x80020000) falhou");
    }
}

TEST(PedacosUA, RespostaDeLeituraDecodificadaEContagemMentirosaRecusada) {
    Escritor e;
    e.nodeId(NodeId::num(0, id::ReadResponse));
    e.i64(0);
    e.u32(42);  // handle
    e.u32(0);   // good
    e.u8(0);    // diagnostics
    e.contagem(-1);
    e.extensao({}, {});
    e.contagem(1);
    DataValue d;
    d.valor = escalar(TipoUA::Int16, int64_t{65});
    d.origem = 5;
    e.dataValue(d);
    e.contagem(0);
    const Resposta r = decodificaResposta(e.dados());
    EXPECT_EQ(r.handle, 42u);
    const auto& v = std::get<RespostaLeitura>(r.corpo).valores;
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(textoDe(*v[0].valor), "65");
    EXPECT_EQ(v[0].origem, 5);

    Bytes mentira = e.dados();
    mentira[mentira.size() - 4 - 12 - 1] = 0x7f;  // the count of values claims far more than follows
    EXPECT_THROW(decodificaResposta(mentira), ErroUA);
    EXPECT_THROW(decodificaResposta(e.dados() + "x"), ErroUA);
    EXPECT_THROW(decodificaResposta(e.dados().substr(0, e.tamanho() - 1)), ErroUA);
}

TEST(PedacosUA, RespostaComMaisResultadosQueOsPedidosRecusadaAntesDeDecodificar) {
    // 4 MB as a server may send it: 40 values of 100000 booleans each, for a Read of one value.
    Escritor e;
    e.nodeId(NodeId::num(0, id::ReadResponse));
    e.i64(0);
    e.u32(42);
    e.u32(0);
    e.u8(0);
    e.contagem(-1);
    e.extensao({}, {});
    constexpr int kValores = 40, kElementos = 100000;
    e.contagem(kValores);
    for (int v = 0; v < kValores; ++v) {
        e.u8(0x01);  // value only
        e.u8(static_cast<uint8_t>(TipoUA::Boolean) | 0x80);
        e.contagem(kElementos);
        e.bruto(std::string(kElementos, '\1'));
    }
    e.contagem(0);
    ASSERT_GT(e.tamanho(), 4000000u);
    rusage antes{};
    ::getrusage(RUSAGE_SELF, &antes);
    EXPECT_THROW(decodificaResposta(e.dados(), 1), ErroUA);
    rusage depois{};
    ::getrusage(RUSAGE_SELF, &depois);
    // Decoded whole, these values take some 280 MB.
    EXPECT_LT(depois.ru_maxrss - antes.ru_maxrss, 50 * 1024) << "kB";
}

// ---------------------------------------------------------------- texts

TEST(TextosUA, NodeIdsEmTexto) {
    const std::vector<std::pair<const char*, const char*>> validos = {
        {"i=85", "i=85"},
        {"ns=2;s=Linha01.PLC.Dados[0]", "ns=2;s=Linha01.PLC.Dados[0]"},
        {"ns=1;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63", "ns=1;g=72962b91-fa75-4ae6-8d28-b404dc7daf63"},
        {"ns=1;b=AQID", "ns=1;b=AQID"},
        {"ns=0;i=2255", "i=2255"},
        {"s=a;b", "s=a;b"},
    };
    for (const auto& [texto, formatado] : validos) {
        const auto n = parseNodeId(texto);
        ASSERT_TRUE(n) << texto;
        EXPECT_EQ(formataNodeId(n->no), formatado) << texto;
    }
    const auto nsu = parseNodeId("nsu=urn:producao_automatica:plc;s=Linha01.PLC.DTR");
    ASSERT_TRUE(nsu);
    EXPECT_EQ(nsu->namespaceUri, "urn:producao_automatica:plc");
    EXPECT_EQ(nsu->no.texto, "Linha01.PLC.DTR");
    for (const char* invalido : {"Linha01.PLC.DTR", "ns=70000;i=1", "ns=2;x=1", "ns=2;s=", "i=abc", "ns=1;g=123", ""})
        EXPECT_FALSE(parseNodeId(invalido)) << invalido;
}

TEST(TextosUA, TextoConvertidoAoTipoDaVariavel) {
    struct Caso {
        TipoUA tipo;
        const char* texto;
        std::optional<std::string> escrito;  // as read back, nothing when refused
    };
    const std::vector<Caso> casos = {
        {TipoUA::Int16, "1", "1"},       {TipoUA::Int16, " 0 ", "0"},      {TipoUA::Int16, "40000", std::nullopt},
        {TipoUA::Int16, "1.5", std::nullopt}, {TipoUA::Byte, "-1", std::nullopt}, {TipoUA::UInt32, "+7", "7"},
        {TipoUA::Boolean, "1", "1"},     {TipoUA::Boolean, "false", "0"},  {TipoUA::Boolean, "sim", std::nullopt},
        {TipoUA::Double, "21,35", "21.35"}, {TipoUA::Float, "1e39", std::nullopt}, {TipoUA::String, " a ", " a "},
        {TipoUA::DateTime, "1", std::nullopt},
    };
    for (const Caso& c : casos) {
        const auto v = converte(c.tipo, c.texto);
        ASSERT_EQ(v.has_value(), c.escrito.has_value()) << c.texto;
        if (!v) continue;
        // Encoded and decoded again: the server gets the type it asked for.
        Escritor e;
        e.variante(*v);
        Leitor l(e.dados());
        const Variante lido = l.variante();
        EXPECT_EQ(lido.tipo, c.tipo) << c.texto;
        EXPECT_EQ(textoDe(lido), *c.escrito) << c.texto;
    }
}

TEST(TextosUA, QualidadeEnderecosEConfiguracao) {
    EXPECT_EQ(qualidade(0), 192);
    EXPECT_EQ(qualidade(0x40920000), 64);
    EXPECT_EQ(qualidade(0x80340000), 0);
    EXPECT_EQ(textoStatus(0x80340000), "BadNodeIdUnknown (0x80340000)");

    const auto u = parseUrl("opc.tcp://127.0.0.1:4841/UA/PLC");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->host, "127.0.0.1");
    EXPECT_EQ(u->porta, "4841");
    EXPECT_EQ(parseUrl("opc.tcp://[::1]:48")->host, "::1");
    EXPECT_EQ(parseUrl("opc.tcp://plc01")->porta, "4840");
    for (const char* ruim : {"http://x:1", "opc.tcp://:1", "opc.tcp://h:99999", "opc.tcp://h:1a", "opc.tcp://[::1"})
        EXPECT_FALSE(parseUrl(ruim)) << ruim;

    const std::string lista = "Kepware.KEPServerEX.V6 = opc.tcp://plc:4840/x ; WTSim.PLC=127.0.0.1:7600";
    EXPECT_EQ(opc::endpointDe(lista, "kepware.kepserverex.v6"), "opc.tcp://plc:4840/x");
    EXPECT_EQ(opc::endpointDe(lista, "WTSim.PLC"), "127.0.0.1:7600");
    EXPECT_FALSE(opc::endpointDe(lista, "Outro"));

    ::setenv("WTCLIENT_ENDPOINTS", "A=opc.tcp://h:1/p;B=h:2", 1);
    EXPECT_EQ(opc::destino("", "a")->url, "opc.tcp://h:1/p");
    EXPECT_EQ(opc::destino("", "a")->tipo, opc::Destino::Tipo::UA);
    EXPECT_EQ(opc::destino("", "B")->tipo, opc::Destino::Tipo::Tags);
    EXPECT_EQ(opc::destino("", "B")->porta, 2);
    EXPECT_FALSE(opc::destino("", "C"));  // unknown: the station shows ERROR_9995
    ::setenv("WTCLIENT_ENDPOINT", "h2:3", 1);
    EXPECT_EQ(opc::destino("", "C")->host, "h2");
    ::unsetenv("WTCLIENT_ENDPOINTS");
    ::unsetenv("WTCLIENT_ENDPOINT");
    EXPECT_EQ(opc::destino("maquina", "C")->host, "maquina");  // the tag server there, as before
    EXPECT_EQ(opc::destino("maquina", "C")->porta, 7600);
}

}  // namespace
