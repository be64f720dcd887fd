#pragma once
// The generic lookup dialogs ("Pesquisa "), one instance of each created with the library.
#include <QDialog>

namespace dialogs {

class TF_PesquisaGlobalBase : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobalBase(const QString& objectName, QWidget* owner = nullptr);
};

class TF_PesquisaGlobal : public TF_PesquisaGlobalBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* owner = nullptr)
        : TF_PesquisaGlobalBase(QStringLiteral("F_PesquisaGlobal"), owner) {}
};

class TF_PesquisaGlobal2 : public TF_PesquisaGlobalBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr)
        : TF_PesquisaGlobalBase(QStringLiteral("F_PesquisaGlobal2"), owner) {}
};

class TF_PesquisaGlobal5 : public TF_PesquisaGlobalBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr)
        : TF_PesquisaGlobalBase(QStringLiteral("F_PesquisaGlobal5"), owner) {}
};

class TF_PesquisaGlobal5Report : public TF_PesquisaGlobalBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr)
        : TF_PesquisaGlobalBase(QStringLiteral("F_PesquisaGlobal5Report"), owner) {}
};

}  // namespace dialogs
