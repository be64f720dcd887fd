#include "station/U_ProducaoAutomatizada.h"

#include "devices/U_RotinaBalanca.h"
#include "dialogs/U_Preview.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Application.h"
#include "session/U_Datamodule_Library.h"
#include "platform/ports/ComPort.h"
#include "platform/ports/Sockets.h"
#include "station/U_ProducaoAutomatizada_Mensagem.h"
#include "station/U_ProducaoAutomatizada_Paineis.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPrinter>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace station {

QPointer<TThreadLeitura> ThreadLeitura;

namespace {

const QString kIniciar = QStringLiteral("Iniciar");
const QString kParar = QStringLiteral("Parar");
const QString kParado = QStringLiteral("Parado");
const QColor kVerde{0, 128, 0};
const QColor kVermelhoEscuro{204, 0, 0};
const QColor kCinza{160, 160, 164};
constexpr int kIntervaloRenovacaoMs = 1500000;  // 25 minutes
constexpr int kPausaReinicioMs = 1000;
constexpr int kLinhasMonitorTela = 2000;
constexpr int kLarguraPaineis = 440;

QFont tahoma(int pixels, bool negrito = false) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

QFrame* chip(const QColor& cor, QWidget* parent) {
    auto* p = new QFrame(parent);
    p->setFixedSize(12, 12);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, cor);
    p->setPalette(pal);
    return p;
}

/// Fits the screen to the window's width. Line PCs and their touch panels are often 1024
/// or 1366 pixels wide: there the panels go under the grid, side by side, so that the grid
/// keeps the whole width for its columns (beside it they would leave each column a few
/// letters), and the legend and its check boxes take two rows instead of running off the
/// right edge.
class DisposicaoTela : public QObject {
public:
    /// From this width on the panels fit beside the grid.
    static constexpr int kLarguraPaineisAoLado = 1600;

    DisposicaoTela(QWidget* tela, QBoxLayout* gradePaineis, QScrollArea* areaPaineis, QBoxLayout* paineis,
                   QBoxLayout* faixa, QLayout* legenda, QLayout* opcoes)
        : QObject(tela), FGradePaineis(gradePaineis), FAreaPaineis(areaPaineis), FPaineis(paineis), FFaixa(faixa),
          FLegenda(legenda), FOpcoes(opcoes) {
        tela->installEventFilter(this);
    }

    void Aplica(const QSize& tamanho) {
        const bool aoLado = tamanho.width() >= kLarguraPaineisAoLado;
        FGradePaineis->setDirection(aoLado ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        FPaineis->setDirection(aoLado ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        if (aoLado) {
            FAreaPaineis->setMinimumHeight(0);
            FAreaPaineis->setMaximumHeight(QWIDGETSIZE_MAX);
            FAreaPaineis->setFixedWidth(kLarguraPaineis);
        } else {
            FAreaPaineis->setMinimumWidth(0);
            FAreaPaineis->setMaximumWidth(QWIDGETSIZE_MAX);
            // The grid keeps the larger part of the height: a dozen boxes at 768 pixels.
            FAreaPaineis->setFixedHeight(tamanho.height() * 2 / 5);
        }
        const int faixa = FLegenda->sizeHint().width() + FOpcoes->sizeHint().width() + 24;
        FFaixa->setDirection(faixa <= tamanho.width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // The window's layout already placed its children for this size: again, at once.
        if (QLayout* raiz = static_cast<QWidget*>(parent())->layout()) raiz->activate();
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        // The window's size now, not the event's: a resize still queued may be an old one.
        if (evento->type() == QEvent::Resize || evento->type() == QEvent::Show)
            Aplica(static_cast<QWidget*>(objeto)->size());
        return QObject::eventFilter(objeto, evento);
    }

private:
    QBoxLayout* FGradePaineis;
    QScrollArea* FAreaPaineis;
    QBoxLayout* FPaineis;
    QBoxLayout* FFaixa;
    QLayout* FLegenda;
    QLayout* FOpcoes;
};

}  // namespace

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* owner, const platform::Clock& relogio)
    : QDialog(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                         Qt::WindowTitleHint),
      FRelogio(relogio),
      FEstatisticas([&relogio] { return relogio.now(); }) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(QStringLiteral("Produção Automática"));
    setFont(tahoma(11));
    resize(1024, 700);
    MontaTela();
    MontaDispositivos();
    ConfiguraConsultas();
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() { EncerraThreads(); }

void TF_ProducaoAutomatizada::MontaTela() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 4, 4, 4);

    // Top panel: line, date, workstation, start/stop; the status line below.
    auto* topo = new QGridLayout;
    Label1 = new QLabel(QStringLiteral("Linha de Produção"), this);
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    Label2 = new QLabel(QStringLiteral("Data de Produção"), this);
    cxDateEdit1 = new QDateEdit(this);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setCalendarPopup(true);
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The calendar's month and day names in the station's language, whatever the system's.
    cxDateEdit1->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Label3 = new QLabel(QStringLiteral("Estação de Trabalho"), this);
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, DBLookupComboBox1, Label2, cxDateEdit1, Label3, edtestacao})
        w->setFont(tahoma(20));
    DBLookupComboBox1->setMinimumWidth(420);
    topo->addWidget(Label1, 0, 0);
    topo->addWidget(DBLookupComboBox1, 1, 0);
    topo->addWidget(Label2, 0, 1);
    topo->addWidget(cxDateEdit1, 1, 1);
    topo->addWidget(Label3, 0, 2);
    topo->addWidget(edtestacao, 1, 2);
    topo->setColumnStretch(3, 1);
    // Each caption must read as its own, not run into the next one.
    topo->setHorizontalSpacing(16);

    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setAutoFillBackground(true);
    pnInicio->setMinimumSize(160, 60);
    auto* pnInicioLayout = new QVBoxLayout(pnInicio);
    btnInicio = new QPushButton(kIniciar, pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    btnInicio->setFont(tahoma(20, true));
    btnInicio->setStyleSheet(QStringLiteral("color: white; border: none;"));
    pnInicioLayout->addWidget(btnInicio);
    topo->addWidget(pnInicio, 0, 4, 2, 1);
    raiz->addLayout(topo);

    edtprogresso = new QLineEdit(QStringLiteral("Parado"), this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    edtprogresso->setFont(tahoma(32));
    raiz->addWidget(edtprogresso);

    // Centre: the grid, and the strip of buttons on its right.
    auto* centro = new QHBoxLayout;
    MainTableModel = new TModeloProducao(this);
    MainTableModel->corDoPainel = [this](CorLinha cor) {
        const QFrame* painel = cor == CorLinha::CaixaUtilizada ? pnERROR_0005
                               : cor == CorLinha::SemEtiqueta  ? pnSemEtiqueta
                                                               : pnERROR_9999;
        return painel->palette().color(QPalette::Window);
    };
    MainTableModel->leAnteriores = [this](const FiltroGrade& filtro, qint64 idAnterior) -> db::TQuery& {
        MainTableAnteriores.paramByName(QStringLiteral("id_anterior")).setAsInteger(idAnterior);
        AbreGrade(MainTableAnteriores, filtro);
        return MainTableAnteriores;
    };
    cxGrid1DBTableView1 = new TGradeProducao(MainTableModel, this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    auto* gradePaineis = new QBoxLayout(QBoxLayout::LeftToRight);
    gradePaineis->addWidget(cxGrid1DBTableView1, 1);
    centro->addLayout(gradePaineis, 1);

    auto* direita = new QVBoxLayout;
    btnatualizar = new QToolButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setAutoRaise(true);
    btnatualizar->setText(QStringLiteral("⟳"));
    btnatualizar->setToolTip(QStringLiteral("Atualiza Informações"));
    btnTabelaErros = new QToolButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setAutoRaise(true);
    btnTabelaErros->setText(QStringLiteral("⚠"));
    btnTabelaErros->setToolTip(QStringLiteral("Tabela de Erros PLC/ERP"));
    for (QToolButton* b : {btnatualizar, btnTabelaErros}) {
        b->setFont(tahoma(24));
        b->setFixedSize(44, 44);
        direita->addWidget(b);
    }
    direita->addStretch(1);
    centro->addLayout(direita);
    // Scrolled when the screen is short: the panels never make the window grow.
    auto* rolagem = new QScrollArea(this);
    rolagem->setObjectName(QStringLiteral("pnPaineis"));
    rolagem->setFixedWidth(kLarguraPaineis);
    rolagem->setFrameShape(QFrame::NoFrame);
    rolagem->setWidgetResizable(true);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* conteudo = new QWidget(rolagem);
    auto* paineis = new QBoxLayout(QBoxLayout::TopToBottom, conteudo);
    paineis->setContentsMargins(0, 0, 0, 0);
    pnEtiqueta = new TPainelEtiqueta(HistoricoEtiquetas, conteudo);
    pnEstatisticas = new TPainelEstatisticas(FEstatisticas, conteudo);
    pnEtiqueta->setVisible(false);
    pnEstatisticas->setVisible(false);
    paineis->addWidget(pnEtiqueta, 2);
    paineis->addWidget(pnEstatisticas, 3);
    rolagem->setWidget(conteudo);
    pnPaineis = rolagem;
    pnPaineis->setVisible(false);
    gradePaineis->addWidget(pnPaineis);
    raiz->addLayout(centro, 1);

    // Legend strip.
    auto* legenda = new QHBoxLayout;
    lblTituloLegenda = new QLabel(QStringLiteral("Legendas:"), this);
    lblTituloLegenda->setFont(tahoma(11, true));
    pnERROR_9999 = chip(kCorErroGeral, this);
    pnERROR_9999->setObjectName(QStringLiteral("pnERROR_9999"));
    lbERROR_9999 = new QLabel(QStringLiteral("Erros gerais"), this);
    pnERROR_0005 = chip(kCorCaixaUtilizada, this);
    pnERROR_0005->setObjectName(QStringLiteral("pnERROR_0005"));
    lbERROR_0005 = new QLabel(QStringLiteral("Caixa já utilizada"), this);
    pnSemEtiqueta = chip(kCorSemEtiqueta, this);
    pnSemEtiqueta->setObjectName(QStringLiteral("pnSemEtiqueta"));
    lbSemEtiqueta = new QLabel(QStringLiteral("Caixa gravada sem etiqueta (reenviar a caixa)"), this);
    lblTituloAtalho = new QLabel(QStringLiteral("F10"), this);
    lblTituloAtalho->setFont(tahoma(11, true));
    Label4 = new QLabel(QStringLiteral("- Parar Automação Asuan"), this);
    cbMonitorar = new QCheckBox(QStringLiteral("Monitorar"), this);
    cbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    cbReiniciaThread = new QCheckBox(QStringLiteral("Reiniciar Processo Automaticamente"), this);
    cbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    cbReiniciaThread->setVisible(false);
    legenda->addWidget(lblTituloLegenda);
    legenda->addWidget(pnERROR_9999);
    legenda->addWidget(lbERROR_9999);
    legenda->addSpacing(12);
    legenda->addWidget(pnERROR_0005);
    legenda->addWidget(lbERROR_0005);
    legenda->addSpacing(12);
    legenda->addWidget(pnSemEtiqueta);
    legenda->addWidget(lbSemEtiqueta);
    legenda->addSpacing(24);
    legenda->addWidget(lblTituloAtalho);
    legenda->addWidget(Label4);
    legenda->addStretch(1);
    cbEtiqueta = new QCheckBox(QStringLiteral("Etiqueta"), this);
    cbEtiqueta->setObjectName(QStringLiteral("cbEtiqueta"));
    cbEstatisticas = new QCheckBox(QStringLiteral("Estatísticas"), this);
    cbEstatisticas->setObjectName(QStringLiteral("cbEstatisticas"));
    auto* opcoes = new QHBoxLayout;
    opcoes->addStretch(1);
    opcoes->addWidget(cbEtiqueta);
    opcoes->addWidget(cbEstatisticas);
    opcoes->addWidget(cbMonitorar);
    opcoes->addWidget(cbReiniciaThread);
    auto* faixa = new QBoxLayout(QBoxLayout::LeftToRight);
    faixa->setSpacing(2);
    faixa->addLayout(legenda, 1);
    faixa->addLayout(opcoes);
    raiz->addLayout(faixa);

    // Bottom panel: the monitor log.
    pnMonitorar = new QFrame(this);
    pnMonitorar->setFixedHeight(83);
    auto* baixo = new QVBoxLayout(pnMonitorar);
    baixo->setContentsMargins(0, 0, 0, 0);
    mmMonitorar = new QPlainTextEdit(pnMonitorar);
    mmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    mmMonitorar->setReadOnly(true);
    // The whole log is in its file; the screen shows its latest lines only.
    mmMonitorar->setMaximumBlockCount(kLinhasMonitorTela);
    baixo->addWidget(mmMonitorar);
    // Shown with "Monitorar" (or a fault for the operator): off, the grid has the height.
    pnMonitorar->setVisible(false);
    raiz->addWidget(pnMonitorar);
    new DisposicaoTela(this, gradePaineis, rolagem, paineis, faixa, legenda, opcoes);

    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(kIntervaloRenovacaoMs);
    // A fast line would otherwise have the grid reloaded and drawn for every box, ahead of
    // the socket traffic of the next one; the eye sees no difference at this rate.
    AtualizacaoGrade = new platform::ui::ThrottledAction(
        kIntervaloAtualizacaoGradeMs, [this] { platform::ui::guarded(this, [this] { btnatualizarClick(); }); }, this);

    CorPainelInicio(kCinza);
    pnInicio->setEnabled(false);

    auto g = [this](auto&& corpo) { return [this, corpo] { platform::ui::guarded(this, corpo); }; };
    connect(btnInicio, &QPushButton::clicked, this, g([this] { btnInicioClick(); }));
    connect(btnatualizar, &QToolButton::clicked, this, g([this] { btnatualizarClick(); }));
    connect(btnTabelaErros, &QToolButton::clicked, this, g([this] { btnTabelaErrosClick(); }));
    connect(cbMonitorar, &QCheckBox::clicked, this, g([this] { cbMonitorarClick(); }));
    connect(cbEtiqueta, &QCheckBox::clicked, this, g([this] { cbPaineisClick(); }));
    connect(cbEstatisticas, &QCheckBox::clicked, this, g([this] { cbPaineisClick(); }));
    // The grid selects nothing (its look is the plant's); a click shows the row's label.
    connect(cxGrid1DBTableView1, &QTableView::clicked, this, [this](const QModelIndex& indice) {
        if (!cbEtiqueta->isChecked() || !indice.isValid()) return;
        pnEtiqueta->selecionaRegistro(MainTableModel->value(indice.row(), QStringLiteral("id_producao_automatica")).toInt());
    });
    connect(cbReiniciaThread, &QCheckBox::toggled, this, [this](bool marcado) { FReiniciaMarcado = marcado; });
    connect(edtprogresso, &QLineEdit::textChanged, this, [this] { edtprogressoChange(); });
    connect(DBLookupComboBox1, &QComboBox::activated, this, g([this] { HabilitaBotaoInicio(); }));
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this, [this](int linha) {
        platform::ui::guarded(this, [&] {
            if (linha >= 0) SelecionaLinha(linha);
        });
    });
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, g([this] { HabilitaBotaoInicio(); }));
    connect(TimerThread, &QTimer::timeout, this, g([this] { TimerThreadTimer(); }));

    // Keys are seen by the screen before its controls (F10 works wherever the focus is).
    DBLookupComboBox1->installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TF_ProducaoAutomatizada::CorPainelInicio(const QColor& cor) {
    QPalette pal = pnInicio->palette();
    pal.setColor(QPalette::Window, cor);
    pnInicio->setPalette(pal);
}

db::Variant TF_ProducaoAutomatizada::CampoLinha(const QString& campo) const {
    if (!Q_Empresa.active() || Q_Empresa.eof()) return {};
    return Q_Empresa.fieldByName(campo).value();
}

void TF_ProducaoAutomatizada::SelecionaLinha(int linha) {
    if (!Q_Empresa.active()) return;
    Q_Empresa.first();
    for (int i = 0; i < linha && !Q_Empresa.eof(); ++i) Q_Empresa.next();
    Q_EmpresaAfterScroll();
}

void TF_ProducaoAutomatizada::MontaDispositivos() {
    using namespace platform::ports;
    ComPortLeitor = new TComPort(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    ComPortLeitor->setPort(QStringLiteral("COM2"));
    ComPortLeitor->setFlowControl(TFlowControl::fcHardware);
    DataPacketLeitor = new TComDataPacket(this);
    DataPacketLeitor->setObjectName(QStringLiteral("DataPacketLeitor"));
    DataPacketLeitor->OnPacket = [this](TComDataPacket&, const QString& pacote) { DataPacketLeitorPacket(pacote); };
    ComPortBalanca = new TComPort(this);
    ComPortBalanca->setObjectName(QStringLiteral("ComPortBalanca"));
    ComPortBalanca->setPort(QStringLiteral("COM3"));
    DataPacketBalanca = new TComDataPacket(this);
    DataPacketBalanca->setObjectName(QStringLiteral("DataPacketBalanca"));
    DataPacketBalanca->OnPacket = [this](TComDataPacket&, const QString& pacote) { DataPacketBalancaPacket(pacote); };

    // Socket errors are silenced: the socket layer shows and raises nothing for them.
    const auto silencia = [](auto&&...) {};
    ssClientBalanca = new TClientSocket(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    ssClientBalanca->OnRead = [this](TClientSocket&, TCustomWinSocket& s) { ssClientBalancaRead(s.ReceiveText()); };
    ssClientBalanca->OnError = silencia;
    ssClientAutomatizacao = new TClientSocket(this);
    ssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    ssClientAutomatizacao->OnRead = [this](TClientSocket&, TCustomWinSocket& s) {
        MontadorDe(s, [this](const QString& m) { ssClientAutomatizacaoRead(m); }, false).recebe(s.ReceiveText());
    };
    ssClientAutomatizacao->OnError = silencia;
    ssServerAutomatizacao = new TServerSocket(this);
    ssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    ssServerAutomatizacao->OnClientRead = [this](TServerSocket&, TCustomWinSocket& s) {
        // The assembler is the connection's child: the connection outlives every delivery.
        MontadorDe(s, [this, c = &s](const QString& m) { ssServerAutomatizacaoClientRead(m, c); }, true)
            .recebe(s.ReceiveText());
    };
    ssServerAutomatizacao->OnClientError = silencia;
}

TMontadorMensagem& TF_ProducaoAutomatizada::MontadorDe(platform::ports::TCustomWinSocket& socket,
                                                      std::function<void(const QString&)> entrega, bool linhaString) {
    if (auto* m = socket.findChild<TMontadorMensagem*>(QString(), Qt::FindDirectChildrenOnly)) return *m;
    return *new TMontadorMensagem(std::move(entrega),
                                  [this](int tamanho) {
                                      Monitoragem(QStringLiteral("Mensagem descartada: mais de %1 caracteres sem fim")
                                                      .arg(tamanho - 1));
                                  },
                                  linhaString ? TMontadorMensagem::LinhaString() : TMontadorMensagem::Empacotadora(),
                                  &socket);
}

// Operations --------------------------------------------------------------

void TF_ProducaoAutomatizada::HabilitaBotaoInicio() {
    if (!edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() && !cxDateEdit1->text().isEmpty()) {
        if (btnInicio->text() == kParar) {
            btnInicio->setText(kParar);
            CorPainelInicio(kVermelhoEscuro);
        } else {
            CorPainelInicio(kVerde);
            pnInicio->setEnabled(true);
        }
    } else {
        CorPainelInicio(kCinza);
        pnInicio->setEnabled(false);
    }
}

void TF_ProducaoAutomatizada::AjustaBarraTitulo(bool fechavel) {
    Qt::WindowFlags f = Qt::Window | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint;
    if (fechavel) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // setWindowFlags would hide the window (and end a modal run): tell the window system directly.
    overrideWindowFlags(f);
    if (QWindow* w = windowHandle()) w->setFlags(f);
}

void TF_ProducaoAutomatizada::ControlaProcesso(int executar) {
    if (executar == 1) {
        AjustaBarraTitulo(false);
        FExecutando = true;
        vErroThread = false;
        vReiniciaThread = cbReiniciaThread->isChecked();
        edtprogresso->setText(QStringLiteral("Aguardando a pesagem..."));
        btnInicio->setText(kParar);
        CorPainelInicio(kVermelhoEscuro);
        TimerThread->start();
        if (TThreadLeitura* t = ThreadLeitura.data()) {
            t->ZeraVariaveisThread();
            const db::Variant rendimento = session::BuscaConfiguracao(QStringLiteral("utiliza_rendimento"));
            t->utiliza_rendimento = rendimento.isNull() ? db::Variant(0) : rendimento;
            t->idioma = 0;
            if (!t->isRunning() && !t->isFinished()) t->Start();
        }
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
        return;
    }
    AjustaBarraTitulo(true);
    FExecutando = false;
    edtprogresso->setText(kParado);
    btnInicio->setText(kIniciar);
    CorPainelInicio(kVerde);
    TimerThread->stop();
    FRenovando = false;
    devices::FechaPorta(ssClientAutomatizacao);
    FechaConexoesLinha();
    if (TThreadLeitura* t = ThreadLeitura.data()) {
        if (!t->Terminated()) {
            // A PLC line's thread says "busy" to the PLC and disconnects on its way out: no
            // OPC call here, where a slow server would hold the screen.
            if (t->vEsteira != QLatin1StringView("Asuan")) t->DesconectarThread();
            t->Terminate();
        }
        Monitoragem(QStringLiteral("Finalizando Processo"));
    }
    DBLookupComboBox1->setEnabled(true);
    cxDateEdit1->setEnabled(true);
}

void TF_ProducaoAutomatizada::Monitoragem(const QString& mensagem) {
    if (!vMonitorar.load()) return;
    const QString linha =
        FRelogio.now().format(QStringLiteral("dd/MM/yyyy HH:mm:ss:zzz")) + QStringLiteral(": ") + mensagem;
    if (QThread::currentThread() == thread()) {
        AcrescentaMonitor(linha);
        return;
    }
    QPointer<TF_ProducaoAutomatizada> tela(this);
    platform::TThread::Queue([tela, linha] {
        if (tela) tela->AcrescentaMonitor(linha);
    });
}

void TF_ProducaoAutomatizada::AvisoOperador(const QString& mensagem) {
    const QString linha =
        FRelogio.now().format(QStringLiteral("dd/MM/yyyy HH:mm:ss:zzz")) + QStringLiteral(": ") + mensagem;
    if (QThread::currentThread() == thread()) {
        AcrescentaAviso(linha);
        return;
    }
    QPointer<TF_ProducaoAutomatizada> tela(this);
    platform::TThread::Queue([tela, linha] {
        if (tela) tela->AcrescentaAviso(linha);
    });
}

void TF_ProducaoAutomatizada::AcrescentaAviso(const QString& linha) {
    pnMonitorar->setVisible(true);
    mmMonitorar->appendPlainText(linha);
    if (EspelhoMonitor) EspelhoMonitor(linha);
}

void TF_ProducaoAutomatizada::AcrescentaMonitor(const QString& linha) {
    if (!cbMonitorar->isChecked()) return;
    mmMonitorar->appendPlainText(linha);
    if (EspelhoMonitor) EspelhoMonitor(linha);
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(TThreadLeitura& thread) {
    if (FEncerrando) return;
    edtprogresso->setText(kParado);
    if (vErroThread) ControlaProcesso(0);
    const bool ultima = ThreadLeitura.data() == &thread;
    // The object goes once this handler returns; nothing may reach it afterwards.
    if (ultima) ThreadLeitura = nullptr;
    if (FRenovando && ultima) {
        // The renewed thread has finished its last box: its successor takes over the
        // line's connections and whatever the line sent meanwhile.
        FRenovando = false;
        if (FExecutando) {
            bool iniciou = false;
            platform::ui::guarded(this, [this, &iniciou] {
                IniciaThread();
                iniciou = true;
            });
            if (!iniciou) ControlaProcesso(0);
        }
        return;
    }
    if (vReiniciaThread && thread.Terminated() && ultima) {
        // A running look needs a running thread: start a fresh one, as the start button
        // does, after a pause so that a failure that repeats does not spin.
        QTimer::singleShot(kPausaReinicioMs, this, [this] {
            platform::ui::guarded(this, [this] {
                if (!FExecutando && !ThreadLeitura && btnInicio->text() == kIniciar) btnInicioClick();
            });
        });
    }
}

// Event handlers -----------------------------------------------------------

void TF_ProducaoAutomatizada::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FMostrado) return;
    FMostrado = true;
    platform::ui::guarded(this, [this] { FormShow(); });
}

void TF_ProducaoAutomatizada::FormShow() {
    AjustaBarraTitulo(true);
    // The whole screen also where no window manager maximises (a kiosk display).
    if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    Q_Empresa.close();
    Q_Empresa.open();
    Q_ValidaTodasLinhasAplipack.close();
    Q_ValidaTodasLinhasAplipack.open();
    {
        const QSignalBlocker bloqueio(DBLookupComboBox1);
        DBLookupComboBox1->clear();
        for (Q_Empresa.first(); !Q_Empresa.eof(); Q_Empresa.next())
            DBLookupComboBox1->addItem(Q_Empresa.fieldByName(QStringLiteral("DESCRICAO")).asString(),
                                       QVariant::fromValue(Q_Empresa.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asInteger()));
        DBLookupComboBox1->setCurrentIndex(-1);
        Q_Empresa.first();
    }
    setWindowTitle(CampoLinha(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString() == QLatin1StringView("Asuan")
                       ? QStringLiteral("Produção Automática - Asuan")
                       : QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    HabilitaBotaoInicio();
    {
        const QSignalBlocker bloqueio(cxDateEdit1);
        cxDateEdit1->setDate(session::DataHoraServidor().date());
    }
    edtestacao->setText(session::NomeEstacao());
    Q_Parametros.close();
    Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setValue(CampoLinha(QStringLiteral("codigo_empresa")));
    Q_Parametros.open();
    Q_ParametrosProducao.close();
    Q_ParametrosProducao.paramByName(QStringLiteral("CODIGO_EMPRESA")).setValue(CampoLinha(QStringLiteral("codigo_empresa")));
    Q_ParametrosProducao.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(session::NomeEstacao());
    Q_ParametrosProducao.open();
    // Without its row every label fails (ERROR_9992): the cause named once at the start.
    if (Q_ParametrosProducao.isEmpty())
        AvisoOperador(QStringLiteral("%1 em toda caixa: a estação \"%2\" não tem parâmetros de dispositivo (impressora, "
                                     "balança) na empresa %3; cadastre-a nos parâmetros da balança")
                          .arg(kErro9992.left(10), session::NomeEstacao(), CampoLinha(QStringLiteral("codigo_empresa")).toString()));
    edtprogresso->setText(QStringLiteral("Aguardando iniciar o processo..."));
    TimerThread->stop();
    TimerThread->setInterval(kIntervaloRenovacaoMs);
}

void TF_ProducaoAutomatizada::FormClose() {
    if (TThreadLeitura* t = ThreadLeitura.data()) {
        if (!t->Terminated()) t->Terminate();
    }
    ThreadLeitura = nullptr;
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* event) {
    if (!podeFechar()) {
        event->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(event);
}

void TF_ProducaoAutomatizada::done(int result) {
    // Escape and the like end a dialog without a close event: the same refusal holds.
    if (!podeFechar()) return;
    FormClose();
    QDialog::done(result);
}

bool TF_ProducaoAutomatizada::TeclaF10(QKeyEvent* event) {
    if (event->key() != Qt::Key_F10) return false;
    if (pnInicio->isEnabled()) btnInicio->click();
    return true;
}

void TF_ProducaoAutomatizada::keyPressEvent(QKeyEvent* event) {
    // Every key but F10 is ignored here (no Escape closing the screen, no default button).
    TeclaF10(event);
    event->accept();
}

bool TF_ProducaoAutomatizada::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && TeclaF10(static_cast<QKeyEvent*>(event))) return true;
    if (watched == DBLookupComboBox1 && event->type() == QEvent::FocusOut)
        platform::ui::guarded(this, [this] { HabilitaBotaoInicio(); });
    return QDialog::eventFilter(watched, event);
}

void TF_ProducaoAutomatizada::IniciaThread() {
    auto* thread = new TThreadLeitura(*this, edtprogresso);
    FThreads.removeAll(nullptr);
    FThreads.append(thread);
    ThreadLeitura = thread;
    ControlaProcesso(1);
}

void TF_ProducaoAutomatizada::btnInicioClick() {
    if (btnInicio->text() == kIniciar) {
        IniciaThread();
    } else {
        vReiniciaThread = false;
        ControlaProcesso(0);
    }
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick() {
    if (!relatorioErros_) relatorioErros_ = std::make_unique<TRelatorioErros>(FRelogio);
    relatorioErros_->reabre();
    // Released afterwards, also when showing fails.
    auto preview = std::make_unique<dialogs::TF_Preview>(this);
    preview->Execute([this](QPrinter& printer) { relatorioErros_->imprime(printer); });
}

void TF_ProducaoAutomatizada::btnatualizarClick() {
    const FiltroGrade filtro{cxDateEdit1->date(), CampoLinha(QStringLiteral("id_linha_producao")).toInt()};
    AbreGrade(MainTable, filtro);
    cxGrid1DBTableView1->mostraRecentes(MainTable, filtro);
}

void TF_ProducaoAutomatizada::AbreGrade(db::TQuery& consulta, const FiltroGrade& filtro) {
    consulta.close();
    consulta.paramByName(QStringLiteral("data_criacao"))
        .setAsDateTime(platform::DateTime::fromDate(filtro.data.year(), filtro.data.month(), filtro.data.day()));
    consulta.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(filtro.linha);
    consulta.open();
}

void TF_ProducaoAutomatizada::SolicitaAtualizacaoGrade() { AtualizacaoGrade->request(); }

void TF_ProducaoAutomatizada::cbMonitorarClick() {
    if (cbMonitorar->isChecked()) mmMonitorar->clear();
    pnMonitorar->setVisible(cbMonitorar->isChecked());
    vMonitorar = cbMonitorar->isChecked();
}

void TF_ProducaoAutomatizada::cbPaineisClick() {
    pnEtiqueta->setVisible(cbEtiqueta->isChecked());
    pnEstatisticas->setVisible(cbEstatisticas->isChecked());
    pnPaineis->setVisible(cbEtiqueta->isChecked() || cbEstatisticas->isChecked());
    if (!cbEtiqueta->isChecked()) pnEtiqueta->voltaAUltima();
}

std::function<void(const QString&)> TF_ProducaoAutomatizada::RegistroEtiqueta(labels::TipoEtiquetaEnviada tipo,
                                                                              const QString& preEtiqueta,
                                                                              const QString& numeroCaixa,
                                                                              qint64 idProducaoAutomatica) const {
    // As the grid shows it: the line's zero-padded digits as a number, anything else none.
    const qint64 numero = SoDigitos(preEtiqueta) ? NumeroOuZero(preEtiqueta) : 0;
    const QString pre = numero > 0 ? QString::number(numero) : QString();
    // The history, not the screen: a job may still be sending when the screen is gone.
    return [historico = HistoricoEtiquetas, relogio = &FRelogio, tipo, pre, numeroCaixa,
            idProducaoAutomatica](const QString& texto) {
        labels::TEtiquetaEnviada e;
        e.texto = texto;
        e.tipo = tipo;
        e.preEtiqueta = pre;
        e.numeroCaixa = numeroCaixa;
        e.idProducaoAutomatica = idProducaoAutomatica;
        e.quando = relogio->now();
        historico->Registra(std::move(e));
    };
}

void TF_ProducaoAutomatizada::edtprogressoChange() {
    QPalette pal = edtprogresso->palette();
    pal.setColor(QPalette::Text, edtprogresso->text() == kParado ? QColor(Qt::red) : QColor(Qt::black));
    edtprogresso->setPalette(pal);
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll() {
    HabilitaBotaoInicio();
    Q_Processo.close();
    Q_Processo.paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).setValue(CampoLinha(QStringLiteral("id_linha_producao")));
    Q_Processo.open();
}

void TF_ProducaoAutomatizada::TimerThreadTimer() {
    TThreadLeitura* t = ThreadLeitura.data();
    if (!FExecutando || !t || t->Terminated()) {
        btnInicio->click();
        btnInicio->click();
        return;
    }
    // A renewal is no stop: the thread ends after the box in hand (recorded and answered),
    // the line stays connected, and the next thread starts when this one has ended.
    TimerThread->stop();
    FRenovando = true;
    Monitoragem(QStringLiteral("Renovando processo"));
    t->Renova();
}

void TF_ProducaoAutomatizada::FechaConexoesLinha() {
    using namespace platform::ports;
    for (auto* s : ssClientAutomatizacao->findChildren<TClientSocket*>(QString(), Qt::FindDirectChildrenOnly)) s->Close();
    for (auto* s : ssServerAutomatizacao->findChildren<TServerSocket*>(QString(), Qt::FindDirectChildrenOnly)) s->Close();
}

// Mailboxes ----------------------------------------------------------------

void TF_ProducaoAutomatizada::DataPacketLeitorPacket(const QString& pacote) { vRetornoComPortLeitor.put(pacote.trimmed()); }

void TF_ProducaoAutomatizada::DataPacketBalancaPacket(const QString& pacote) { vRetornoComPortBalanca.put(pacote.trimmed()); }

void TF_ProducaoAutomatizada::ssClientBalancaRead(const QString& texto) { vRetornossClientBalanca.put(texto); }

void TF_ProducaoAutomatizada::ssClientAutomatizacaoRead(const QString& texto) {
    // The packing machine takes no answer: the refusal is told in the monitor log.
    if (!vRetornossClientAutomatizacao.put({texto.trimmed(), 0}))
        Monitoragem(QStringLiteral("Mensagem recusada (fila de %1 mensagens cheia): %2").arg(kCapacidadeFila).arg(texto));
}

void TF_ProducaoAutomatizada::ssServerAutomatizacaoClientRead(const QString& texto, platform::ports::TCustomWinSocket* conexao) {
    if (vRetornossServerAutomatizacao.put({texto, conexao ? conexao->Id() : 0})) return;
    Monitoragem(QStringLiteral("Mensagem recusada (fila de %1 mensagens cheia): %2").arg(kCapacidadeFila).arg(texto));
    if (conexao) conexao->SendText(QStringLiteral("400: ") + kErroFilaCheia);
}

// Lifetime -----------------------------------------------------------------

void TF_ProducaoAutomatizada::EncerraThreads() {
    FEncerrando = true;
    // The threads read this screen's queries and mailboxes: none may outlive it.
    FThreads.removeAll(nullptr);
    for (const auto& t : FThreads)
        if (t) t->Terminate();
    FCaixasPostais.stop();
    for (const auto& p : FThreads) {
        // A thread may be waiting for the main thread (a queued dialog): keep serving it.
        while (p && p->isRunning() && !p->wait(20)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        delete p.data();
    }
    FThreads.clear();
    if (ThreadLeitura) ThreadLeitura = nullptr;
    // Error labels leave without the line waiting for them; a job still writing would
    // otherwise outlive the screen, and its message find no application to show in.
    labels::TGeraEtiquetaTesteira::AguardaTodas(kEsperaEtiquetasAoFechar);
}

}  // namespace station
