#pragma once
// An environment variable set for one scope and put back as it was, even when an
// assertion leaves the scope early.
#include <QByteArray>
#include <QtGlobal>

namespace testing_support {

class VariavelDeAmbiente {
public:
    VariavelDeAmbiente(const char* nome, const QByteArray& valor) : VariavelDeAmbiente(nome) { qputenv(nome_, valor); }
    /// Left as it is, for a helper of the scope that sets it.
    explicit VariavelDeAmbiente(const char* nome)
        : nome_(nome), tinha_(qEnvironmentVariableIsSet(nome)), anterior_(qgetenv(nome)) {}
    ~VariavelDeAmbiente() {
        if (tinha_) qputenv(nome_, anterior_);
        else qunsetenv(nome_);
    }
    VariavelDeAmbiente(const VariavelDeAmbiente&) = delete;
    VariavelDeAmbiente& operator=(const VariavelDeAmbiente&) = delete;

private:
    const char* nome_;
    bool tinha_;
    QByteArray anterior_;
};

}  // namespace testing_support
