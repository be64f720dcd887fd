-- Run on every new connection.
--
-- Scratch list handed from one query to a later IN clause: rows under an
-- integer key, one value column per value kind. It belongs to the session,
-- so each connection has its own.
CREATE TEMP TABLE IF NOT EXISTS TORVA__CLAUSULA_IN (
    CHAVE    INTEGER NOT NULL,
    NUMERO   REAL,
    DATA     DATE,
    CARACTER TEXT
);
CREATE INDEX IF NOT EXISTS temp.TORVA__CLAUSULA_IN_CHAVE ON TORVA__CLAUSULA_IN (CHAVE);
