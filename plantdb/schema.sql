-- Plant database stand-in for SQLite.
--
-- The plant's Oracle schemas live side by side in one file: TORVA_PCP.LOTE_ENTRADA
-- is the table TORVA_PCP__LOTE_ENTRADA, and so on. Dates and date-times are REAL
-- day numbers counted from 1899-12-30 (fraction = time of day), hence the DATE
-- declared type (numeric affinity). VARCHAR2 keeps text affinity.
-- No foreign keys: the station's own statements and the database routines keep the
-- rows consistent, and tests insert only the rows they need. The one trigger is the
-- plant's record of box records deleted because their label was not produced.
-- Re-runnable: every object is created only when missing.

------------------------------------------------------------------------------
-- Engine plumbing
------------------------------------------------------------------------------

-- Oracle sequences: NEXTVAL adds INCREMENT_BY to LAST_VALUE and returns it.
CREATE TABLE IF NOT EXISTS PLANT_SEQUENCES (
    NAME         TEXT PRIMARY KEY COLLATE NOCASE,
    LAST_VALUE   INTEGER NOT NULL DEFAULT 0,
    INCREMENT_BY INTEGER NOT NULL DEFAULT 1
);

INSERT OR IGNORE INTO PLANT_SEQUENCES (NAME) VALUES ('TORVA_PCP__SQ_PRODUCAO_AUTOMATICA');
INSERT OR IGNORE INTO PLANT_SEQUENCES (NAME) VALUES ('TORVA_PCP__SQ_LOTE_ENTRADA');
INSERT OR IGNORE INTO PLANT_SEQUENCES (NAME) VALUES ('TORVA_PCP__SQ_LOTE_ENTRADA_LOTE_ABATE');
INSERT OR IGNORE INTO PLANT_SEQUENCES (NAME) VALUES ('TORVA_PCP__SQ_LOTE_SEPARACAO');
INSERT OR IGNORE INTO PLANT_SEQUENCES (NAME) VALUES ('TORVA_PCP__SQ_NUMERO_CAIXA');

-- Oracle's one-row table, for SYSDATE, USER and NEXTVAL selects.
CREATE TABLE IF NOT EXISTS DUAL (
    DUMMY TEXT
);
INSERT INTO DUAL (DUMMY) SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM DUAL);

------------------------------------------------------------------------------
-- TORVA: session and plant-wide configuration
------------------------------------------------------------------------------

-- Session hand-over: the host leaves its "*BDE*" connection parameters here,
-- the plug-in reads them in N_VALUE order and deletes them.
CREATE TABLE IF NOT EXISTS TORVA__TORVA_SESSION (
    NAME    VARCHAR2(100),
    C_VALUE VARCHAR2(4000),
    N_VALUE REAL,
    D_VALUE DATE
);
CREATE INDEX IF NOT EXISTS TORVA__TORVA_SESSION_NAME ON TORVA__TORVA_SESSION (NAME);

-- Plant configuration: a single row, one column per key (looked up by column name).
CREATE TABLE IF NOT EXISTS TORVA__CONFIG_TORVA (
    UTILIZA_RENDIMENTO INTEGER DEFAULT 0
);

-- Companies a database user may work for; the line lists keep only these.
CREATE TABLE IF NOT EXISTS TORVA__EMPRESAS_PERMITIDAS (
    USUARIO        VARCHAR2(30) NOT NULL,
    CODIGO_EMPRESA INTEGER NOT NULL,
    PRIMARY KEY (USUARIO, CODIGO_EMPRESA)
);

-- Wording of user-facing errors: the error package returns the MENSAGEM of the
-- first CHAVE found inside a raw error text (lowest ORDEM first).
CREATE TABLE IF NOT EXISTS TORVA__MENSAGEM_ERRO (
    ID_MENSAGEM_ERRO INTEGER PRIMARY KEY,
    CHAVE            VARCHAR2(200) NOT NULL,
    MENSAGEM         VARCHAR2(4000) NOT NULL,
    ORDEM            INTEGER DEFAULT 0
);

------------------------------------------------------------------------------
-- TORVA_FIS: companies and accounting
------------------------------------------------------------------------------

-- Company: name on screens and labels, logo on reports, SIF on the box record.
CREATE TABLE IF NOT EXISTS TORVA_FIS__EMPRESA (
    CODIGO_EMPRESA INTEGER PRIMARY KEY,
    RAZAO_SOCIAL   VARCHAR2(100),
    NOME_FANTASIA  VARCHAR2(60),
    CNPJ           VARCHAR2(18),
    SIF            VARCHAR2(10),   -- federal inspection service number
    LOGOTIPO       BLOB            -- bitmap
);

-- Inconsistencies of the automatic accounting posting, listed and then cleared
-- by the error handler.
CREATE TABLE IF NOT EXISTS TORVA_FIS__INCONSISTENCIA_CONTABILIZACAO (
    CODIGO_EMPRESA INTEGER,
    DATA           DATE,
    CHAVE          VARCHAR2(100),
    ESPECIE        VARCHAR2(10),
    DOCUMENTO      VARCHAR2(60),
    DESCRICAO_ERRO VARCHAR2(4000)
);

------------------------------------------------------------------------------
-- TORVA_MAT: materials and stock
------------------------------------------------------------------------------

-- Stores (cold rooms) that receive the boxes.
CREATE TABLE IF NOT EXISTS TORVA_MAT__ALMOXARIFADO (
    CODIGO_ALMOXARIFADO INTEGER PRIMARY KEY,
    CODIGO_EMPRESA      INTEGER,
    DESCRICAO           VARCHAR2(60)
);

-- Material behind a product: its store and its default label layout.
CREATE TABLE IF NOT EXISTS TORVA_MAT__MATERIAL (
    CODIGO_MATERIAL     INTEGER PRIMARY KEY,
    DESCRICAO           VARCHAR2(100),
    CODIGO_ALMOXARIFADO INTEGER,
    ID_LAYOUT_EXP       INTEGER
);

-- Materials parameters per company: how far ahead a production date may lie.
CREATE TABLE IF NOT EXISTS TORVA_MAT__PARAMETRO_MATERIAIS (
    CODIGO_EMPRESA       INTEGER PRIMARY KEY,
    DIAS_FUTUROS_ESTOQUE INTEGER
);

-- Stock movement types; CODIGO_ESPECIE is the movement kind written on the box.
CREATE TABLE IF NOT EXISTS TORVA_MAT__TIPO_MOVIMENTACAO (
    CODIGO_TIPO_MOVIMENTACAO INTEGER PRIMARY KEY,
    DESCRICAO                VARCHAR2(60),
    CODIGO_ESPECIE           VARCHAR2(5)
);

------------------------------------------------------------------------------
-- TORVA_VEN: products, packaging, sales, label layouts
------------------------------------------------------------------------------

-- Product lines; ORIGEM is matched against the origin expected on a production line.
CREATE TABLE IF NOT EXISTS TORVA_VEN__LINHA (
    ID_LINHA  INTEGER PRIMARY KEY,
    DESCRICAO VARCHAR2(60),
    ORIGEM    VARCHAR2(1)
);

-- Packaging (box) of a product: weight and optional plastic inner packing.
CREATE TABLE IF NOT EXISTS TORVA_VEN__EMBALAGEM (
    ID_EMBALAGEM               INTEGER PRIMARY KEY,
    DESCRICAO                  VARCHAR2(60),
    PESO                       REAL,
    UTILIZA_EMBALAGEM_PLASTICA INTEGER DEFAULT 0,
    PESO_EMBALAGEM_PLASTICA    REAL
);

-- Products. CODIGO_PRODUTO is the code carried by the line string (text, compared
-- as written); SEQUENCIAL_PRODUTO is the internal key used everywhere else.
CREATE TABLE IF NOT EXISTS TORVA_VEN__PRODUTO (
    SEQUENCIAL_PRODUTO          INTEGER PRIMARY KEY,
    CODIGO_PRODUTO              VARCHAR2(20) NOT NULL,
    DESCRICAO                   VARCHAR2(100),
    CODIGO_BARRA                VARCHAR2(30),
    CODIGO_MATERIAL             INTEGER,
    CODIGO_ALMOXARIFADO         INTEGER,
    CODIGO_UNIDADE_MEDIDA       VARCHAR2(5),
    ID_LINHA                    INTEGER,
    ID_GRUPO                    INTEGER,
    ID_EMBALAGEM                INTEGER,
    PESO_LIQUIDO                REAL,      -- nominal (standard) net weight, kg
    PESO_BRUTO                  REAL,      -- nominal gross weight, kg
    TARA_PRODUCAO               REAL,
    PERMITE_PESO_PADRAO         INTEGER DEFAULT 0,
    TIPO_PESO_PADRAO            VARCHAR2(1),  -- 'V': weight read within a band becomes PESO_LIQUIDO
    VALIDA_PRODUCAO_PESO_PADRAO INTEGER DEFAULT 0,
    VARIACAO_PESO_PADRAO_MINIMO REAL,
    VARIACAO_PESO_PADRAO_MAXIMO REAL,
    ESPECIE_VOLUME              VARCHAR2(10),
    TIPO_CLASSIFICACAO          VARCHAR2(5),  -- 'CCO' adds trolley and hanger tares
    UTILIZA_GANCHEIRA           INTEGER DEFAULT 0,
    TARA_GANCHEIRA              REAL,
    TARA_CARRETILHA             REAL,
    QUANTIDADE_EMBALAGEM        REAL,
    EMBALAGEM_INDIVIDUAL        REAL,
    EMBALAGEM_COLETIVA          REAL,
    DIAS_VALIDADE               INTEGER,
    CALCULA_VALIDADE_SOBRE      VARCHAR2(1),  -- 'E' label date (default), else slaughter date
    EXIGE_ETIQUETA_INTERNA      INTEGER DEFAULT 0,
    ATIVO                       INTEGER DEFAULT 1
);
CREATE INDEX IF NOT EXISTS TORVA_VEN__PRODUTO_CODIGO ON TORVA_VEN__PRODUTO (CODIGO_PRODUTO);
CREATE INDEX IF NOT EXISTS TORVA_VEN__PRODUTO_MATERIAL ON TORVA_VEN__PRODUTO (CODIGO_MATERIAL);

-- Product descriptions per label language.
CREATE TABLE IF NOT EXISTS TORVA_VEN__PRODUTO_PCP (
    SEQUENCIAL_PRODUTO INTEGER NOT NULL,
    ID_IDIOMA          INTEGER NOT NULL,
    DESCRICAO          VARCHAR2(200),
    PRIMARY KEY (SEQUENCIAL_PRODUTO, ID_IDIOMA)
);

-- Sales orders; their slaughter destination drives piece control and lot separation.
CREATE TABLE IF NOT EXISTS TORVA_VEN__ORDEM_VENDA (
    ID_ORDEM_VENDA   INTEGER PRIMARY KEY,
    CODIGO_EMPRESA   INTEGER,
    CODIGO_CLIENTE   INTEGER,
    DATA_EMISSAO     DATE,
    ID_DESTINO_ABATE INTEGER
);

-- Receptions of bought-in raw material, traced down to the boxes made from it.
CREATE TABLE IF NOT EXISTS TORVA_VEN__RECEPCAO_PRODUTO (
    ID_RECEPCAO_PRODUTO INTEGER PRIMARY KEY,
    CODIGO_EMPRESA      INTEGER,
    DATA_RECEPCAO       DATE
);

-- Label layouts. NOVO_LAYOUT = 1: ZPL text per printer resolution with <<COLUMN>>
-- markers filled from the rows of SQL; otherwise a field layout built from its
-- records and fields. DATA_UTILIZACAO is stamped at every print.
CREATE TABLE IF NOT EXISTS TORVA_VEN__LAYOUT_EXP (
    ID_LAYOUT_EXP          INTEGER PRIMARY KEY,
    DESCRICAO              VARCHAR2(100),
    PREFIXO                VARCHAR2(20),
    EXTENSAO               VARCHAR2(10),
    TIPO                   VARCHAR2(5),
    ID_IDIOMA              INTEGER,
    SQL                    VARCHAR2(4000),
    ATIVO                  INTEGER DEFAULT 1,
    NOVO_LAYOUT            INTEGER DEFAULT 0,
    LAYOUT_ETIQUETA        VARCHAR2(4000),   -- ZPL, 203 dpi
    LAYOUT_ETIQUETA_300DPI VARCHAR2(4000),
    LAYOUT_ETIQUETA_600DPI VARCHAR2(4000),
    DATA_UTILIZACAO        DATE
);

-- Records (output lines) of a field layout; FIXO = 1 pads fields to their size.
CREATE TABLE IF NOT EXISTS TORVA_VEN__LAYOUT_EXP_REGISTRO (
    ID_LAYOUT_EXP_REGISTRO INTEGER PRIMARY KEY,
    ID_LAYOUT_EXP          INTEGER NOT NULL,
    ORDEM                  INTEGER NOT NULL,
    FIXO                   INTEGER DEFAULT 0,
    DESCRICAO              VARCHAR2(60)
);
CREATE INDEX IF NOT EXISTS TORVA_VEN__LAYOUT_EXP_REGISTRO_LAYOUT ON TORVA_VEN__LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP, ORDEM);

-- Fields of a record: TIPO 'V' column value, 'U' column value as hex UTF-16,
-- anything else constant text in CONTEUDO. FORMATO is an Oracle TO_CHAR pattern.
CREATE TABLE IF NOT EXISTS TORVA_VEN__LAYOUT_EXP_CAMPO (
    ID_LAYOUT_EXP_CAMPO    INTEGER PRIMARY KEY,
    ID_LAYOUT_EXP_REGISTRO INTEGER NOT NULL,
    ORDEM                  INTEGER NOT NULL,
    NOME                   VARCHAR2(60),
    TIPO                   VARCHAR2(1),
    CONTEUDO               VARCHAR2(500),
    FORMATO                VARCHAR2(60),
    TAMANHO                INTEGER,
    ELIMINA_ESPACO_VAZIO   INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TORVA_VEN__LAYOUT_EXP_CAMPO_REGISTRO ON TORVA_VEN__LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_REGISTRO, ORDEM);

------------------------------------------------------------------------------
-- TORVA_PEC: slaughter
------------------------------------------------------------------------------

-- Livestock parameters per company (EU export enablement).
CREATE TABLE IF NOT EXISTS TORVA_PEC__PARAMETROS (
    CODIGO_EMPRESA INTEGER PRIMARY KEY,
    HABILITADO_UE  INTEGER DEFAULT 0
);

-- Slaughter destinations (markets): piece control, separation lots and sampling.
-- Flags are 1 = on. TEMPO_PARADA_LOTE is in days.
CREATE TABLE IF NOT EXISTS TORVA_PEC__DESTINO_ABATE (
    ID_DESTINO_ABATE            INTEGER PRIMARY KEY,
    SIGLA                       VARCHAR2(10),
    DESCRICAO                   VARCHAR2(60),
    MERCADO_INTERNO             INTEGER DEFAULT 0,
    TIPO_DESTINO                VARCHAR2(1),   -- 'D' default destination of its market
    MODELO_RASTREABILIDADE      VARCHAR2(1),   -- 'N', 'S' or 'B'
    UTILIZA_CONTROLE_PECA       INTEGER DEFAULT 0,
    EXIGE_ETIQUETA_INTERNA      INTEGER DEFAULT 0,
    UTILIZA_SEPARACAO_LOTE      INTEGER DEFAULT 0,
    QTDE_MAXIMA_KG_LOTE         REAL,
    FORMATACAO_LOTE             VARCHAR2(60),
    TEMPO_PARADA_LOTE           REAL,
    UTILIZA_COLETA_LOTE         INTEGER DEFAULT 0,
    COLETA_PRIMEIRA_CAIXA_LOTE  INTEGER DEFAULT 0,
    COLETA_ULTIMA_CAIXA_LOTE    INTEGER DEFAULT 0,
    COLETA_ALEATORIA_CAIXA_LOTE INTEGER DEFAULT 0,
    QTDE_CAIXA_COLETA_LOTE      INTEGER DEFAULT 0,
    CONTROLE_LOTE_POR_OP        INTEGER DEFAULT 0
);

-- Cattle purchase orders; the slaughter lots come from them.
CREATE TABLE IF NOT EXISTS TORVA_PEC__ORDEM_COMPRA_GADO (
    ID_ORDEM_COMPRA_GADO INTEGER PRIMARY KEY,
    CODIGO_EMPRESA       INTEGER,
    CODIGO_FORNECEDOR    INTEGER,
    DATA_ORDEM           DATE,
    QUANTIDADE_CABECAS   INTEGER
);

-- Slaughter lots; boxes record how many of their pieces came from each lot.
CREATE TABLE IF NOT EXISTS TORVA_PEC__LOTE_ABATE (
    ID_LOTE_ABATE        INTEGER PRIMARY KEY,
    ID_ORDEM_COMPRA_GADO INTEGER,
    CODIGO_EMPRESA       INTEGER,
    NUMERO_LOTE          VARCHAR2(20),
    DATA_ABATE           DATE,
    QUANTIDADE_CABECAS   INTEGER
);

-- Slaughter register: one animal (badge) with its classification; the label job
-- marks it printed.
CREATE TABLE IF NOT EXISTS TORVA_PEC__REGISTRO_ABATE (
    ID_REGISTRO_ABATE       INTEGER PRIMARY KEY,
    ID_LOTE_ABATE           INTEGER,
    CODIGO_EMPRESA          INTEGER,
    DATA_ABATE              DATE,
    CRACHA                  VARCHAR2(20),
    SEQUENCIA_ABATE         INTEGER,
    SEXO                    VARCHAR2(1),
    RESULTADO_CLASSIFICACAO VARCHAR2(5),   -- 'EX', 'NR', ...
    IMPRIMIU                INTEGER DEFAULT 0,
    SEGUNDA_VIA             INTEGER DEFAULT 0,
    USUARIO_SEGUNDA_VIA     VARCHAR2(30)
);
CREATE INDEX IF NOT EXISTS TORVA_PEC__REGISTRO_ABATE_DATA ON TORVA_PEC__REGISTRO_ABATE (CODIGO_EMPRESA, DATA_ABATE);

-- Carcass (half) weighings of the slaughter line.
CREATE TABLE IF NOT EXISTS TORVA_PEC__CARCACA_PESAGEM (
    ID_CARCACA_PESAGEM INTEGER PRIMARY KEY,
    ID_REGISTRO_ABATE  INTEGER,
    ID_LINHA_PRODUCAO  INTEGER,
    BANDA              INTEGER,
    PESO               REAL,
    DATA_PESAGEM       DATE,
    ID_GANCHEIRA       INTEGER
);
CREATE INDEX IF NOT EXISTS TORVA_PEC__CARCACA_PESAGEM_REGISTRO ON TORVA_PEC__CARCACA_PESAGEM (ID_REGISTRO_ABATE);

-- Deboning weighings of raw material entering a production order.
CREATE TABLE IF NOT EXISTS TORVA_PEC__PESAGEM_DESOSSA (
    ID_PESAGEM_DESOSSA INTEGER PRIMARY KEY,
    ID_ORDEM_PRODUCAO  INTEGER,
    SEQUENCIAL_PRODUTO INTEGER,
    PESO               REAL,
    QUANTIDADE_PECAS   INTEGER,
    DATA_PESAGEM       DATE
);
CREATE INDEX IF NOT EXISTS TORVA_PEC__PESAGEM_DESOSSA_ORDEM ON TORVA_PEC__PESAGEM_DESOSSA (ID_ORDEM_PRODUCAO);

------------------------------------------------------------------------------
-- TORVA_PCP: production planning and control
------------------------------------------------------------------------------

-- Plant parameters per company: movement types, start of the production day,
-- default production order, trolley and hanger tares, printing switches.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PARAMETROS (
    CODIGO_EMPRESA                INTEGER PRIMARY KEY,
    PRODUCAO                      INTEGER,   -- movement type of production
    REPROCESSAMENTO               INTEGER,
    RECLASSIFICACAO               INTEGER,
    MIUDOS                        INTEGER,
    DESOSSA                       INTEGER,
    TIPO_MOV_INDUSTRIALIZADO      INTEGER,
    HORA_INICIO_DIA               DATE,      -- only the time of day matters
    ID_TABELA_PCP                 INTEGER,   -- the company's default order
    UTILIZA_CONTROLE_PRODUCAO     INTEGER DEFAULT 0,
    ATUALIZA_TARA_EMBALAGEM       INTEGER DEFAULT 0,
    INFORMAR_LAYOUT_REPROCESSO    INTEGER DEFAULT 0,
    IMPRESSAO_AUTOMATICA_PRODUCAO INTEGER DEFAULT 0,
    IMPRESSAO_AUTOMATICA_MIUDOS   INTEGER DEFAULT 0,
    IMPRESSAO_AUTOMATICA_TENDAL   INTEGER DEFAULT 0,
    SQL_CARNE_COM_OSSO            VARCHAR2(4000),
    UTILIZA_ESTOCAGEM_PRODUCAO    INTEGER DEFAULT 0,
    UTILIZA_ESTOCAGEM_MIUDOS      INTEGER DEFAULT 0,
    TARA_CARRETILHA               REAL,
    TARA_GANCHEIRA                REAL,
    DESMONTAR_PALLET_LER_ETQ_EXP  INTEGER DEFAULT 0,
    IMPRIME_LOTE_ABATE_TESTEIRA   INTEGER DEFAULT 0,
    UTILIZA_CONTROLE_PARADAS      INTEGER DEFAULT 0,
    ID_MOTIVO_ESTORNO             INTEGER
);

-- Box numbering per company: number format and whether the factory code follows.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PARAMETRO_NUMERO_ETIQUETA (
    CODIGO_EMPRESA       INTEGER PRIMARY KEY,
    FORMATO_NUMERO_CAIXA VARCHAR2(30),
    IMPRIME_EMPRESA      INTEGER DEFAULT 0
);

-- Production lines. FORNECEDOR_ESTEIRA_AUTOMAT names the conveyor supplier
-- ('Asuan' PLC over OPC, 'Aplipack' packing machine we connect to at
-- HOST_AUTOMATIZACAO:PORT_AUTOMATIZACAO, 'Torfresma' conveyor that connects to us
-- on PORT_AUTOMATIZACAO; anything else: barcode reader and scale).
-- TIMEOUT_PESAGEM is the weighing window in milliseconds.
CREATE TABLE IF NOT EXISTS TORVA_PCP__LINHA_PRODUCAO (
    ID_LINHA_PRODUCAO              INTEGER PRIMARY KEY,
    CODIGO_EMPRESA                 INTEGER NOT NULL,
    DESCRICAO                      VARCHAR2(60),
    ATIVA                          INTEGER DEFAULT 1,
    TIPO_PROCESSO                  VARCHAR2(2),   -- 'D' deboning, 'M' slaughter, 'I', 'T', 'E', 'RE', 'RP', ...
    CODIGO_FABRICA                 VARCHAR2(10),
    CODIGO_ALMOXARIFADO_PRODUCAO   INTEGER,
    UTILIZA_ESTEIRA_AUTOMATIZADA   INTEGER DEFAULT 0,
    FORNECEDOR_ESTEIRA_AUTOMAT     VARCHAR2(30),
    HOST_AUTOMATIZACAO             VARCHAR2(100),
    PORT_AUTOMATIZACAO             INTEGER,
    TIMEOUT_PESAGEM                INTEGER,
    IMPRIME_ETIQUETA_ERRO          INTEGER DEFAULT 0,
    ID_LAYOUT_PRE_ETQ_ERRO         INTEGER,
    ID_LAYOUT_PRE_ETQ_PRODUTO      INTEGER,
    ID_LAYOUT_PRE_ETQ_QUANTIDADE   INTEGER,
    ID_LAYOUT_ETQ_ENTRADA_DESOSSA  INTEGER,
    DESATIVAR_CONTROLE_PC_PRODUZ   INTEGER DEFAULT 0,
    PERMITE_SELECIONAR_OP          INTEGER DEFAULT 0,
    LOTE_ABATE_ETIQUETA_OP_DESTINO INTEGER DEFAULT 0,
    INFORMAR_QTDE_PECAS            INTEGER DEFAULT 0,
    POSSUI_ETAPAS_PRODUCAO         INTEGER DEFAULT 0,
    LOCALIZA_OP_SAID_PROD_CODBARRA INTEGER DEFAULT 0,
    IDENTIFICA_PRODUTO_PRODUZIR    INTEGER DEFAULT 0,
    PERMITE_ALT_DT_IMPRES_SD_PRD   INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__LINHA_PRODUCAO_EMPRESA ON TORVA_PCP__LINHA_PRODUCAO (CODIGO_EMPRESA);

-- Lines a database user may operate.
CREATE TABLE IF NOT EXISTS TORVA_PCP__USUARIO_LINHA_PRODUCAO (
    ID_LINHA_PRODUCAO INTEGER NOT NULL,
    USUARIO           VARCHAR2(30) NOT NULL,
    PRIMARY KEY (ID_LINHA_PRODUCAO, USUARIO)
);

-- Production processes.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PROCESSO (
    ID_PROCESSO    INTEGER PRIMARY KEY,
    CODIGO_EMPRESA INTEGER,
    DESCRICAO      VARCHAR2(60),
    ATIVO          INTEGER DEFAULT 1
);

-- Processes of a line in order; weighings 'A' automatic or 'M' manual. The
-- station works on the processes whose output weighing is 'M'.
CREATE TABLE IF NOT EXISTS TORVA_PCP__LINHA_PRODUCAO_PROCESSO (
    ID_LINHA_PRODUCAO_PROCESSO INTEGER PRIMARY KEY,
    ID_LINHA_PRODUCAO          INTEGER NOT NULL,
    ID_PROCESSO                INTEGER NOT NULL,
    SEQUENCIA                  INTEGER,
    PESAGEM_ENTRADA            VARCHAR2(1),
    PESAGEM_SAIDA              VARCHAR2(1),
    AGRUPAR                    VARCHAR2(10),
    IMPRIMIR_ETIQUETA          INTEGER DEFAULT 1,
    CODIGO_ALMOXARIFADO        INTEGER
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__LINHA_PRODUCAO_PROCESSO_LINHA ON TORVA_PCP__LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO, SEQUENCIA);

-- Work shifts; an order tied to a shift is offered only during it.
CREATE TABLE IF NOT EXISTS TORVA_PCP__TURNO (
    ID_TURNO       INTEGER PRIMARY KEY,
    CODIGO_EMPRESA INTEGER,
    DESCRICAO      VARCHAR2(60),
    HORA_INICIO    DATE,   -- time of day
    HORA_FIM       DATE
);

-- Product groups and families, their raw materials and compositions: the
-- traceability of pieces from raw material to boxes and the yield check.
CREATE TABLE IF NOT EXISTS TORVA_PCP__FAMILIA (
    ID_FAMILIA INTEGER PRIMARY KEY,
    DESCRICAO  VARCHAR2(60)
);

CREATE TABLE IF NOT EXISTS TORVA_PCP__GRUPO (
    ID_GRUPO   INTEGER PRIMARY KEY,
    DESCRICAO  VARCHAR2(60),
    ID_FAMILIA INTEGER
);

-- Materials a family is made from (yield parameter).
CREATE TABLE IF NOT EXISTS TORVA_PCP__FAMILIA_MATERIA_PRIMA (
    ID_FAMILIA_MATERIA_PRIMA INTEGER PRIMARY KEY,
    ID_FAMILIA               INTEGER NOT NULL,
    CODIGO_MATERIAL          INTEGER NOT NULL
);

-- Raw-material products of a group (deboning input counted for its boxes).
CREATE TABLE IF NOT EXISTS TORVA_PCP__GRUPO_MATERIA_PRIMA (
    ID_GRUPO_MATERIA_PRIMA INTEGER PRIMARY KEY,
    ID_GRUPO               INTEGER NOT NULL,
    SEQUENCIAL_PRODUTO     INTEGER NOT NULL
);

-- Composition: boxes of the listed group or product consume the pieces of the
-- product or group they are listed with.
CREATE TABLE IF NOT EXISTS TORVA_PCP__FAMILIA_COMPOSICAO_PRODUTO (
    ID_FAMILIA_COMPOSICAO_PRODUTO INTEGER PRIMARY KEY,
    SEQUENCIAL_PRODUTO            INTEGER,
    ID_GRUPO                      INTEGER
);

-- Lot parameters of an order item (lot number and lot operation 'RP', 'RC', ...).
CREATE TABLE IF NOT EXISTS TORVA_PCP__PARAMETRO_LOTE (
    ID_PARAMETRO_LOTE INTEGER PRIMARY KEY,
    CODIGO_EMPRESA    INTEGER,
    NUMERO_LOTE       VARCHAR2(20),
    OPERACAO_LOTE     VARCHAR2(2),
    DESCRICAO         VARCHAR2(60)
);

-- Production orders ("OP"): SITUACAO 'A' active, 'C' concluded; a null
-- DATA_PROGRAMACAO makes a generic order; lower PRIORIDADE is taken first.
-- OPERACAO 'P' is a production order (piece control applies).
CREATE TABLE IF NOT EXISTS TORVA_PCP__TABELA_PCP (
    ID_TABELA_PCP       INTEGER PRIMARY KEY,
    CODIGO_EMPRESA      INTEGER,
    DESCRICAO           VARCHAR2(100),
    ID_LINHA_PRODUCAO   INTEGER,
    SITUACAO            VARCHAR2(1),
    DATA_PROGRAMACAO    DATE,
    PRIORIDADE          INTEGER,
    OPERACAO            VARCHAR2(2),
    ORIGEM              VARCHAR2(1),   -- overrides the product line's origin
    ID_ORDEM_VENDA      INTEGER,
    LOTE_ABATE_ETIQUETA INTEGER DEFAULT 0,
    ID_TURNO            INTEGER
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__TABELA_PCP_LINHA ON TORVA_PCP__TABELA_PCP (ID_LINHA_PRODUCAO, SITUACAO);

-- Product items of an order: limits, tares, dates, layouts and quantities.
-- SITUACAO 'A' active, 'P' paused, 'C' concluded. TIPO_UNIDADE_MEDIDA 'P' weight
-- (kg), 'U' units (default). TOLERANCIA is a percentage of QUANTIDADE_PRODUZIR.
CREATE TABLE IF NOT EXISTS TORVA_PCP__ITEM_TABELA_PCP (
    ID_ITEM_TABELA_PCP            INTEGER PRIMARY KEY,
    ID_TABELA_PCP                 INTEGER NOT NULL,
    SEQUENCIAL_PRODUTO            INTEGER NOT NULL,
    SITUACAO                      VARCHAR2(1),
    PRIORIDADE_PRODUCAO           INTEGER,
    ID_PROCESSO                   INTEGER,
    ID_ORDEM_VENDA                INTEGER,
    ID_PARAMETRO_LOTE             INTEGER,
    ID_IDIOMA                     INTEGER,
    ID_LAYOUT_EXP                 INTEGER,
    ID_LAYOUT_EXP_REPROCESSO      INTEGER,
    QUANTIDADE_PRODUZIR           REAL,
    QUANTIDADE_PRODUZIDA          REAL,
    TOLERANCIA                    REAL,
    TIPO_UNIDADE_MEDIDA           VARCHAR2(1),
    QTD_MINIMA_PECAS              INTEGER,
    QTD_MAXIMA_PECAS              INTEGER,
    LIMITE_MINIMO_PESO            REAL,
    LIMITE_MAXIMO_PESO            REAL,
    PERCENTUAL_VARIACAO_EMBALAGEM REAL,
    TARA_EMBALAGEM                REAL,
    TARA_ORDEM_PRODUCAO           REAL,
    DIAS_VALIDADE                 INTEGER,
    IMPRIME_VALIDADE              INTEGER DEFAULT 1,
    DIAS_CONGELAMENTO             INTEGER,
    DATA_PRODUCAO                 DATE,   -- planned production date
    DATA_ETIQUETA                 DATE,   -- date printed on the label
    DATA_ABATE                    DATE,
    SEXO                          VARCHAR2(1),
    FATOR_RASTREABILIDADE_DESOSSA REAL,
    IMPRIME_ETIQUETA_PALLET       INTEGER DEFAULT 0,
    ID_LAYOUT_ETIQUETA_PALLET     INTEGER,
    QUANTIDADE_PRODUZIDA_PALLET   REAL,
    UNIDADE_PRODUZIDA_PALLET      VARCHAR2(1),   -- 'C' boxes, else kg
    ENDERECAR_AUTOMATICAMENTE     INTEGER DEFAULT 0,
    ID_ENDERECO_ALMOXARIFADO      INTEGER,
    PALLET_DISTINTO               INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__ITEM_TABELA_PCP_TABELA ON TORVA_PCP__ITEM_TABELA_PCP (ID_TABELA_PCP, SEQUENCIAL_PRODUTO);
CREATE INDEX IF NOT EXISTS TORVA_PCP__ITEM_TABELA_PCP_PRODUTO ON TORVA_PCP__ITEM_TABELA_PCP (SEQUENCIAL_PRODUTO);

-- Start/stop history of an order as kept by production control.
-- SITUACAO 'A' running, 'S' stopped, 'F' finished; a null DATA_FIM is the open entry.
CREATE TABLE IF NOT EXISTS TORVA_PCP__HISTORICO_HORAS_TABELA_PCP (
    ID_HISTORICO_HORAS_TABELA_PCP INTEGER PRIMARY KEY,
    ID_TABELA_PCP                 INTEGER NOT NULL,
    SITUACAO                      VARCHAR2(1),
    DATA_INICIO                   DATE,
    DATA_FIM                      DATE,
    USUARIO                       VARCHAR2(30)
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__HISTORICO_HORAS_TABELA_PCP_TABELA ON TORVA_PCP__HISTORICO_HORAS_TABELA_PCP (ID_TABELA_PCP);

-- Production orders of the deboning floor under an order (raw material in).
CREATE TABLE IF NOT EXISTS TORVA_PCP__ORDEM_PRODUCAO (
    ID_ORDEM_PRODUCAO INTEGER PRIMARY KEY,
    ID_TABELA_PCP     INTEGER,
    ID_LINHA_PRODUCAO INTEGER,
    CODIGO_EMPRESA    INTEGER,
    DATA_PRODUCAO     DATE,
    SITUACAO          VARCHAR2(1)
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__ORDEM_PRODUCAO_TABELA ON TORVA_PCP__ORDEM_PRODUCAO (ID_TABELA_PCP);

-- Separation lots of export boxes, per product and production day.
-- SITUACAO 'A' open, 'F' closed.
CREATE TABLE IF NOT EXISTS TORVA_PCP__LOTE_SEPARACAO (
    ID_LOTE_SEPARACAO  INTEGER PRIMARY KEY,
    CODIGO_EMPRESA     INTEGER,
    DATA_LOTE          DATE,
    SEQUENCIAL_PRODUTO INTEGER,
    SEQUENCIA_LOTE     INTEGER,   -- lot number of the day
    PESO_LIMITE_LOTE   REAL,
    PESO_PRODUZIDO     REAL,
    TOTAL_AMOSTRAS     INTEGER,
    SITUACAO           VARCHAR2(1)
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__LOTE_SEPARACAO_DIA ON TORVA_PCP__LOTE_SEPARACAO (DATA_LOTE, SEQUENCIAL_PRODUTO);

-- Pre-labels stuck on the boxes at boxing; the line reports the box by its
-- number (ID_PRE_ETIQUETA, 10 digits in the line string) or, on a packing
-- machine, by ID_ALFA. Lot separation and sampling write back into it.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PRE_ETIQUETA (
    ID_PRE_ETIQUETA        INTEGER PRIMARY KEY,
    ID_ALFA                VARCHAR2(10),
    ID_LINHA_PRODUCAO      INTEGER,
    SEQUENCIAL_PRODUTO     INTEGER,
    ID_TABELA_PCP          INTEGER,
    PESO_LIQUIDO           REAL,
    TARA                   REAL,
    PECAS                  INTEGER,
    DATA_CRIACAO           DATE,
    USUARIO_CRIACAO        VARCHAR2(30),
    ID_LOTE_SEPARACAO      INTEGER,
    SEQUENCIA_ETIQUETA     INTEGER,   -- box number inside its lot
    ULTIMA_ETIQUETA_LOTE   INTEGER DEFAULT 0,
    AMOSTRA                VARCHAR2(1),   -- 'S' selected for sampling
    AMOSTRA_AUTOMATICA     INTEGER DEFAULT 0,
    USER_SEPARACAO_AMOSTRA VARCHAR2(30),
    DATA_SEPARACAO_AMOSTRA DATE,
    DATA_COLETA_AMOSTRA    DATE
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRE_ETIQUETA_ALFA ON TORVA_PCP__PRE_ETIQUETA (ID_ALFA);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRE_ETIQUETA_LINHA ON TORVA_PCP__PRE_ETIQUETA (ID_LINHA_PRODUCAO);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRE_ETIQUETA_LOTE ON TORVA_PCP__PRE_ETIQUETA (ID_LOTE_SEPARACAO, SEQUENCIA_ETIQUETA);
-- The separation lot's look-ups: a product's pre-labels of a day, an order's pre-labels.
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRE_ETIQUETA_PRODUTO_DIA ON TORVA_PCP__PRE_ETIQUETA (SEQUENCIAL_PRODUTO, DATA_CRIACAO);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRE_ETIQUETA_TABELA ON TORVA_PCP__PRE_ETIQUETA (ID_TABELA_PCP, SEQUENCIAL_PRODUTO);

-- Box record written by the boxing cycle (and by the label job when asked to).
CREATE TABLE IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA (
    ID_LOTE_ENTRADA           INTEGER PRIMARY KEY,
    NUMERO_CAIXA              VARCHAR2(20),
    SEQUENCIAL_PRODUTO        INTEGER,
    CODIGO_ALMOXARIFADO       INTEGER,
    ID_LINHA_PRODUCAO         INTEGER,
    ID_TABELA_PCP             INTEGER,
    ID_ITEM_TABELA_PCP        INTEGER,
    ID_ORDEM_VENDA            INTEGER,
    ID_PARAMETRO_LOTE         INTEGER,
    ID_PROCESSO               INTEGER,
    AGRUPARPROCESSO           VARCHAR2(10),
    UTILIZA_PROCESSO_PRODUCAO INTEGER DEFAULT 0,
    DATA_PRODUCAO             DATE,
    DATA_VALIDADE             DATE,
    DATA_ETIQUETA             DATE,
    DATA_IMPRESSA             DATE,
    DATA_ABATE                DATE,
    DATA_CONGELAMENTO         DATE,
    PESO                      REAL,      -- net weight, kg
    PESO_PADRAO_REAL          REAL,      -- weight read when the standard weight replaced it
    QUANTIDADE                INTEGER,   -- pieces
    TIPO_EMBALAGEM            INTEGER,
    TARA_TOTAL                REAL,
    TARA_EMBALAGEM            REAL,
    TARA_CAIXA                REAL,
    PESO_RECIPIENTE           REAL DEFAULT 0,
    QTDE_VARA                 REAL DEFAULT 0,
    TARA_TOTAL_VARA           REAL DEFAULT 0,
    ID_RECIPIENTE_INDUSTRIAL  INTEGER,
    TIPO_MOVIMENTO            INTEGER,
    ESPECIE_MOVIMENTO         VARCHAR2(5),
    PRODUCAO                  INTEGER DEFAULT 0,
    REPROCESSAMENTO           INTEGER DEFAULT 0,
    REIMPRESSAO               INTEGER DEFAULT 0,
    ESTORNO                   INTEGER DEFAULT 0,
    SEGUNDA_VIA               INTEGER DEFAULT 0,
    LIBERADO                  INTEGER DEFAULT 0,
    CANCELADO                 INTEGER DEFAULT 0,
    ID_LOTE_ANTERIOR          INTEGER,   -- box replaced by a reprocessing
    ID_IDIOMA                 INTEGER,
    SEXO                      VARCHAR2(1),
    ORIGEM                    VARCHAR2(1),
    CODIGO_SIF                VARCHAR2(10),
    NOME_TERMINAL             VARCHAR2(60),
    USUARIO_CRIACAO           VARCHAR2(30),
    ID_LOCAL_PRODUCAO         INTEGER,
    ID_PALLET                 INTEGER,
    ID_RECEPCAO_ORIGEM        INTEGER,
    ID_RASTREIO_ORIGEM        INTEGER,
    ID_ITEM_RECEPCAO_PRODUTO  INTEGER,
    ID_ITEM_LOTE_DEVOLUCAO    INTEGER
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_NUMERO_CAIXA ON TORVA_PCP__LOTE_ENTRADA (NUMERO_CAIXA);
CREATE INDEX IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_ITEM ON TORVA_PCP__LOTE_ENTRADA (ID_ITEM_TABELA_PCP, PRODUCAO);
CREATE INDEX IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_TABELA ON TORVA_PCP__LOTE_ENTRADA (ID_TABELA_PCP, SEQUENCIAL_PRODUTO);
CREATE INDEX IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_RASTREIO ON TORVA_PCP__LOTE_ENTRADA (ID_RASTREIO_ORIGEM);

-- Station log: one row per box handled (accepted or rejected) and per set-up
-- failure. Rows written by the station itself are automatic (ORIGEM_AUTOMATICA 1);
-- the label job writes 0. ETIQUETA_IMPRESSA, on a box's row: 0 until its label has
-- printed, then 1; null on other rows and on rows older than the column.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PRODUCAO_AUTOMATICA (
    ID_PRODUCAO_AUTOMATICA INTEGER PRIMARY KEY,
    ID_LINHA_PRODUCAO      INTEGER,
    ID_PRE_ETIQUETA        INTEGER,
    ID_LOTE_ENTRADA        INTEGER,
    ID_TABELA_PCP          INTEGER,
    DATA_PRODUCAO          DATE,
    DATA_CRIACAO           DATE,
    USUARIO_CRIACAO        VARCHAR2(30),
    STRING_PLC             VARCHAR2(4000),
    MENSAGEM_ERRO          VARCHAR2(4000),
    ORIGEM_AUTOMATICA      INTEGER DEFAULT 1,
    ETIQUETA_IMPRESSA      INTEGER
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRODUCAO_AUTOMATICA_PRE_ETIQUETA ON TORVA_PCP__PRODUCAO_AUTOMATICA (ID_PRE_ETIQUETA);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRODUCAO_AUTOMATICA_CRIACAO ON TORVA_PCP__PRODUCAO_AUTOMATICA (DATA_CRIACAO, ID_LINHA_PRODUCAO);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRODUCAO_AUTOMATICA_LOTE_ENTRADA ON TORVA_PCP__PRODUCAO_AUTOMATICA (ID_LOTE_ENTRADA);

-- The weighing window of each box weighed through one (reader-and-scale lines), with
-- the station log row of the box: the box and its weighing are written together.
-- The scale is the workstation (ESTACAO) and its port or network address; the window's
-- start and end are the station's clock. LEITURA_BRUTA, PESO (kg) and ESTAVEL describe
-- the reading kept, or where none weighed the box the last one refused. RESULTADO:
-- ESTAVEL, INSTAVEL (kept though not stable: stable weights not asked), NAO_ESTABILIZOU,
-- SEM_LEITURA. The key is the alibi number a label can print.
INSERT OR IGNORE INTO PLANT_SEQUENCES (NAME) VALUES ('TORVA_PCP__SQ_PESAGEM_CAIXA');
CREATE TABLE IF NOT EXISTS TORVA_PCP__PESAGEM_CAIXA (
    ID_PESAGEM_CAIXA       INTEGER PRIMARY KEY,
    ID_PRODUCAO_AUTOMATICA INTEGER NOT NULL,
    ESTACAO                VARCHAR2(60),
    PORTA_BALANCA          VARCHAR2(120),
    INICIO_JANELA          DATE,
    FIM_JANELA             DATE,
    QUANTIDADE_LEITURAS    INTEGER,
    QUANTIDADE_ESTAVEIS    INTEGER,
    LEITURA_BRUTA          VARCHAR2(200),
    PESO                   REAL,
    ESTAVEL                INTEGER,
    SOMENTE_PESO_ESTAVEL   INTEGER,
    RESULTADO              VARCHAR2(20),
    DATA_CRIACAO           DATE
);
CREATE UNIQUE INDEX IF NOT EXISTS TORVA_PCP__PESAGEM_CAIXA_PRODUCAO ON TORVA_PCP__PESAGEM_CAIXA (ID_PRODUCAO_AUTOMATICA);

-- Pieces of a box per slaughter lot.
CREATE TABLE IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_LOTE_ABATE (
    ID_LOTE_ENTRADA_LOTE_ABATE INTEGER PRIMARY KEY,
    ID_LOTE_ENTRADA            INTEGER NOT NULL,
    ID_LOTE_ABATE              INTEGER NOT NULL,
    QUANTIDADE_PECA            REAL
);
CREATE UNIQUE INDEX IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_LOTE_ABATE_UK ON TORVA_PCP__LOTE_ENTRADA_LOTE_ABATE (ID_LOTE_ENTRADA, ID_LOTE_ABATE);

-- Second copies of box labels with their reason and workstation.
CREATE TABLE IF NOT EXISTS TORVA_PCP__SEGUNDA_VIA (
    ID_SEGUNDA_VIA        INTEGER PRIMARY KEY,
    ID_LOTE_ENTRADA       INTEGER,
    ID_MOTIVO_SEGUNDA_VIA INTEGER,
    ESTACAO               VARCHAR2(60),
    DATA_CRIACAO          DATE,
    USUARIO_CRIACAO       VARCHAR2(30)
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__SEGUNDA_VIA_LOTE ON TORVA_PCP__SEGUNDA_VIA (ID_LOTE_ENTRADA);

-- Internal labels (inside the box) linked to their box once it is recorded.
CREATE TABLE IF NOT EXISTS TORVA_PCP__ETIQUETA_INTERNA (
    ID_ETIQUETA_INTERNA INTEGER PRIMARY KEY,
    ID_LOTE_ENTRADA     INTEGER,
    SEQUENCIAL_PRODUTO  INTEGER,
    CODIGO_BARRA        VARCHAR2(60),
    DATA_CRIACAO        DATE
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__ETIQUETA_INTERNA_LOTE ON TORVA_PCP__ETIQUETA_INTERNA (ID_LOTE_ENTRADA);

-- Storage shelves (a null product is a loose shelf) and their slots; a slot
-- holds one box or is free.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PRATELEIRA (
    ID_PRATELEIRA      INTEGER PRIMARY KEY,
    CODIGO_EMPRESA     INTEGER,
    NUMERO_PRATELEIRA  INTEGER,
    CORREDOR           INTEGER,
    SEQUENCIAL_PRODUTO INTEGER
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PRATELEIRA_PRODUTO ON TORVA_PCP__PRATELEIRA (SEQUENCIAL_PRODUTO);

CREATE TABLE IF NOT EXISTS TORVA_PCP__ITEM_PRATELEIRA (
    ID_ITEM_PRATELEIRA INTEGER PRIMARY KEY,
    ID_PRATELEIRA      INTEGER NOT NULL,
    ORDEM              INTEGER,
    ID_LOTE_ENTRADA    INTEGER
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__ITEM_PRATELEIRA_PRATELEIRA ON TORVA_PCP__ITEM_PRATELEIRA (ID_PRATELEIRA, ORDEM);
CREATE INDEX IF NOT EXISTS TORVA_PCP__ITEM_PRATELEIRA_LOTE ON TORVA_PCP__ITEM_PRATELEIRA (ID_LOTE_ENTRADA);

-- Current account of a box: its stock movements. Written by the lot
-- current-account package (reprocessing) and taken back by the label undo.
-- ENTRADA_SAIDA 'E' in / 'S' out.
CREATE TABLE IF NOT EXISTS TORVA_PCP__CONTA_CORRENTE_LOTE (
    ID_CONTA_CORRENTE_LOTE INTEGER PRIMARY KEY,
    ID_LOTE_ENTRADA        INTEGER NOT NULL,
    ID_PALLET              INTEGER,
    ID_ORDEM_VENDA         INTEGER,
    ID_CARGA               INTEGER,
    ID_NOTA_FISCAL         INTEGER,
    ID_ITEM_NOTA_FISCAL    INTEGER,
    SEQUENCIAL_PRODUTO     INTEGER,
    CODIGO_ALMOXARIFADO    INTEGER,
    NUMERO_CAIXA           VARCHAR2(20),
    DATA_PRODUCAO          DATE,
    PESO                   REAL,
    ID_LOTE_ENTRADA_ORIGEM INTEGER,
    TIPO_MOVIMENTO         INTEGER,
    ESPECIE_MOVIMENTO      VARCHAR2(5),
    OBSERVACAO             VARCHAR2(200),
    ENTRADA_SAIDA          VARCHAR2(1),
    QUANTIDADE             REAL,
    DATA_CRIACAO           DATE,
    USUARIO_CRIACAO        VARCHAR2(30)
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__CONTA_CORRENTE_LOTE_LOTE ON TORVA_PCP__CONTA_CORRENTE_LOTE (ID_LOTE_ENTRADA, DATA_CRIACAO);

-- Boxes whose record was deleted because their label could not be printed,
-- with the reason given by the label job.
CREATE TABLE IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_NAO_IMPRESSO (
    ID_LOTE_ENTRADA_NAO_IMPRESSO INTEGER PRIMARY KEY,
    ID_LOTE_ENTRADA              INTEGER,
    NUMERO_CAIXA                 VARCHAR2(20),
    SEQUENCIAL_PRODUTO           INTEGER,
    PESO                         REAL,
    ID_LINHA_PRODUCAO            INTEGER,
    NOME_TERMINAL                VARCHAR2(60),
    MOTIVO                       VARCHAR2(4000),
    DATA_CRIACAO                 DATE,
    USUARIO_CRIACAO              VARCHAR2(30)
);

-- Traced reception items (bought-in raw material) and their balance.
CREATE TABLE IF NOT EXISTS TORVA_PCP__RECEPCAO_ITEM_RASTREADO (
    ID_RECEPCAO_ITEM_RASTREADO INTEGER PRIMARY KEY,
    ID_RECEPCAO_PRODUTO        INTEGER NOT NULL,
    SEQUENCIAL_PRODUTO         INTEGER,
    PESO                       REAL,
    IGNORAR_RECEPCAO           INTEGER DEFAULT 0
);

-- Weighing devices of a workstation: one row per company and workstation
-- (ESTACAO, upper case). Station-wide scale settings, barcode readers, pH reader,
-- classification device, label printers and the PLC tags of an OPC line.
-- Parity texts: NENHUM, PAR, ÍMPAR, MARCA; flow control: NENHUM, HARDWARE, SOFTWARE.
-- RESOLUCAO_IMPRESSORA_ZEBRA: '1' 203 dpi, '2' 300 dpi, '3' 600 dpi.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PARAMETRO_BALANCA (
    ID_PARAMETRO_BALANCA           INTEGER PRIMARY KEY,
    CODIGO_EMPRESA                 INTEGER NOT NULL,
    ESTACAO                        VARCHAR2(60) NOT NULL,
    -- scale defaults (an item's own value wins)
    BALANCA                        VARCHAR2(60),
    PORTA                          VARCHAR2(100),
    ARMAZENA_BUFFER                INTEGER,
    SLEEP                          INTEGER,
    CARACTER_ESTAB                 VARCHAR2(5),
    CARACTER_ZERADA                VARCHAR2(5),
    MASCARA_STRING_PESO            VARCHAR2(60),
    UTILIZA_ESTABILIZACAO_BALANCA  INTEGER,
    UTILIZA_ESTABILIZACAO_BALANCAO INTEGER,
    TAMANHO_STRING                 INTEGER,
    NUMERO_DECIMAIS                INTEGER,
    INICIO_STRING                  INTEGER,   -- character code, 0 = none
    FIM_STRING                     INTEGER,
    POSICOES_PESO                  INTEGER,
    POSICOES_ESTAB                 INTEGER,
    QUANTIDADE_VERIFICACAO_PESO    INTEGER,
    VARIACAO_VERIFICACAO_PESO      REAL,
    BITS_SEGUNDOS                  INTEGER,
    BITS_DADOS                     INTEGER,
    BITS_PARADA                    REAL,
    PARIDADE                       VARCHAR2(10),
    CONTROLE_FLUXO                 VARCHAR2(10),
    INTERVALO_PESO                 INTEGER,
    SOMENTE_PESO_ESTAVEL           INTEGER,   -- 1: only a stable weight weighs a box
    TEXTO_SOBRECARGA               VARCHAR2(30),  -- the indicator's overload message
    -- barcode reader
    PORTA_LEITOR                   VARCHAR2(100),
    TIPO_LEITOR                    VARCHAR2(30),
    STRING_INICIO_LEITOR           VARCHAR2(10),
    STRING_FIM_LEITOR              VARCHAR2(10),
    BITS_SEGUNDOS_LEITOR           INTEGER,
    BITS_DADOS_LEITOR              INTEGER,
    BITS_PARADA_LEITOR             REAL,
    PARIDADE_LEITOR                VARCHAR2(10),
    CONTROLE_FLUXO_LEITOR          VARCHAR2(10),
    ENVIAR_FEEDBACK_LEITOR_SERIAL  INTEGER,
    -- second barcode reader
    ATIVA_LEITOR_2                 INTEGER,
    PORTA_LEITOR_2                 VARCHAR2(100),
    TIPO_LEITOR_2                  VARCHAR2(30),
    STRING_INICIO_LEITOR_2         VARCHAR2(10),
    STRING_FIM_LEITOR_2            VARCHAR2(10),
    BITS_SEGUNDOS_LEITOR_2         INTEGER,
    BITS_DADOS_LEITOR_2            INTEGER,
    BITS_PARADA_LEITOR_2           REAL,
    PARIDADE_LEITOR_2              VARCHAR2(10),
    CONTROLE_FLUXO_LEITOR_2        VARCHAR2(10),
    ENV_FEEDBACK_LEITOR_SERIAL_2   INTEGER,
    -- pH reader
    UTILIZA_LEITOR_PH              INTEGER,
    PORTA_LEITOR_PH                VARCHAR2(100),
    TIPO_LEITOR_PH                 VARCHAR2(30),
    STRING_INICIO_LEITOR_PH        VARCHAR2(10),
    STRING_FIM_LEITOR_PH           VARCHAR2(10),
    BITS_SEGUNDOS_LEITOR_PH        INTEGER,
    BITS_DADOS_LEITOR_PH           INTEGER,
    BITS_PARADA_LEITOR_PH          REAL,
    PARIDADE_LEITOR_PH             VARCHAR2(10),
    CONTROLE_FLUXO_LEITOR_PH       VARCHAR2(10),
    TAMANHO_MEDICAO_PH             INTEGER,
    POSICAO_INICIO_MEDICAO_PH      INTEGER,
    NUMERO_DECIMAIS_MEDICAO_PH     INTEGER,
    -- carcass classification device
    EQUIP_CLAS_CONFIRMACAO_AUTO    INTEGER,
    EQUIP_CLAS_CARC_INI_STR        VARCHAR2(10),
    EQUIP_CLAS_CARC_FIM_STR        VARCHAR2(10),
    EQUIP_CLAS_PORTA               VARCHAR2(100),
    EQUIP_CLAS_BITS_SEGUNDOS       INTEGER,
    EQUIP_CLAS_BITS_DADOS          INTEGER,
    EQUIP_CLAS_BITS_PARADA         REAL,
    EQUIP_CLAS_PARIDADE            VARCHAR2(10),
    EQUIP_CLAS_CONTROLE_FLUXO      VARCHAR2(10),
    EQUIP_CLAS_INICIO_TOUCINHO     INTEGER,
    EQUIP_CLAS_TAMANHO_TOUCINHO    INTEGER,
    EQUIP_CLAS_INICIO_LOMBO        INTEGER,
    EQUIP_CLAS_TAMANHO_LOMBO       INTEGER,
    EQUIP_CLAS_INICIO_PCM          INTEGER,
    EQUIP_CLAS_TAMANHO_PCM         INTEGER,
    -- terminal and printers
    TERMINAL_SEM_PORTA_SERIAL      INTEGER,
    TERMINAL_DIF                   INTEGER,
    UTILIZA_RFID                   INTEGER,
    TROCAR_PROD_BALANCA_ZERADA     INTEGER,
    USA_SPOOL_IMPRESSAO_ETIQUETA   INTEGER,
    PORTA_IMPRESSORA_1             VARCHAR2(200),
    PORTA_IMPRESSORA_2             VARCHAR2(200),
    RESOLUCAO_IMPRESSORA_ZEBRA     VARCHAR2(1),
    -- line controller (PLC through OPC)
    PLC_COMUNICACAO                VARCHAR2(30),
    PLC_TAG_SERVER                 VARCHAR2(100),
    PLC_TAG_IDENTIFICADOR          VARCHAR2(100),
    PLC_TAG_READ_ITEM1             VARCHAR2(100),
    PLC_TAG_WRITE_ITEM1            VARCHAR2(100)
);
CREATE UNIQUE INDEX IF NOT EXISTS TORVA_PCP__PARAMETRO_BALANCA_ESTACAO ON TORVA_PCP__PARAMETRO_BALANCA (CODIGO_EMPRESA, ESTACAO);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PARAMETRO_BALANCA_UPPER_ESTACAO ON TORVA_PCP__PARAMETRO_BALANCA (upper(ESTACAO));

-- Scale models; ROTINA 'G' selects the generic message decoder.
CREATE TABLE IF NOT EXISTS TORVA_PCP__BALANCA (
    ID_BALANCA                 INTEGER PRIMARY KEY,
    NOME_MODELO_BALANCA        VARCHAR2(60),
    DESCRICAO                  VARCHAR2(100),
    ROTINA                     VARCHAR2(5),
    FORMA_ENVIO_PESO           INTEGER,
    POSICAO_INICIO_SEQ_PESAGEM INTEGER,
    TAMANHO_SEQ_PESAGEM        INTEGER
);

-- Scales of a workstation; PADRAO = 1 is the default one. COMUNICACAO 'S'
-- serial (PORTA) or 'I' network (IP:IP_PORTA). TAMANHO_BUFFER = exact message
-- length, 0 or null any.
CREATE TABLE IF NOT EXISTS TORVA_PCP__PARAMETRO_BALANCA_ITEM (
    ID_PARAMETRO_BALANCA_ITEM     INTEGER PRIMARY KEY,
    ID_PARAMETRO_BALANCA          INTEGER NOT NULL,
    ID_BALANCA                    INTEGER,
    DESCRICAO_BALANCA             VARCHAR2(100),
    PADRAO                        INTEGER DEFAULT 0,
    COMUNICACAO                   VARCHAR2(1),
    PORTA                         VARCHAR2(100),
    IP                            VARCHAR2(100),
    IP_PORTA                      INTEGER,
    DETECTAR_PORTA_SERIAL         INTEGER DEFAULT 0,
    ARMAZENA_BUFFER               INTEGER,
    TAMANHO_BUFFER                INTEGER,
    SLEEP                         INTEGER,
    CARACTER_ESTAB                VARCHAR2(5),
    CARACTER_ZERADA               VARCHAR2(5),
    MASCARA_STRING_PESO           VARCHAR2(60),
    UTILIZA_ESTABILIZACAO_BALANCA INTEGER,
    TAMANHO_STRING                INTEGER,
    NUMERO_DECIMAIS               INTEGER,
    INICIO_STRING                 INTEGER,
    FIM_STRING                    INTEGER,
    POSICOES_PESO                 INTEGER,
    POSICOES_ESTAB                INTEGER,
    QUANTIDADE_VERIFICACAO_PESO   INTEGER,
    VARIACAO_VERIFICACAO_PESO     REAL,
    BITS_SEGUNDOS                 INTEGER,
    BITS_DADOS                    INTEGER,
    BITS_PARADA                   REAL,
    PARIDADE                      VARCHAR2(10),
    CONTROLE_FLUXO                VARCHAR2(10),
    INTERVALO_PESO                INTEGER,
    SOMENTE_PESO_ESTAVEL          INTEGER,
    TEXTO_SOBRECARGA              VARCHAR2(30),
    FORMA_ENVIO_PESO              INTEGER,
    POSICAO_INICIO_SEQ_PESAGEM    INTEGER,
    TAMANHO_SEQ_PESAGEM           INTEGER,
    COMANDO_LEITURA_BALANCA       INTEGER,
    PROTOCOLO_CAPTURA_PESO        INTEGER   -- 0 conventional, 1 Toledo Prix PRT1, 2 Tru-Test
);
CREATE INDEX IF NOT EXISTS TORVA_PCP__PARAMETRO_BALANCA_ITEM_PARAMETRO ON TORVA_PCP__PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA, PADRAO);

------------------------------------------------------------------------------
-- Box record companions: the lot current account's sequence, and the record of
-- box records deleted while pkg_lote_entrada.v_cancelando_impressao is 1 (the
-- label job's undo), with the reason it left in v_motivo_nao_impressao.
------------------------------------------------------------------------------

INSERT OR IGNORE INTO PLANT_SEQUENCES (NAME) VALUES ('TORVA_PCP__SQ_CONTA_CORRENTE_LOTE');

CREATE TRIGGER IF NOT EXISTS TORVA_PCP__LOTE_ENTRADA_NAO_IMPRESSO_TRG
BEFORE DELETE ON TORVA_PCP__LOTE_ENTRADA
WHEN TORVA_PCP__PKG_LOTE_ENTRADA__V_CANCELANDO_IMPRESSAO() = 1
BEGIN
    INSERT INTO TORVA_PCP__LOTE_ENTRADA_NAO_IMPRESSO
        (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, ID_LINHA_PRODUCAO, NOME_TERMINAL, MOTIVO,
         DATA_CRIACAO, USUARIO_CRIACAO)
    VALUES (OLD.ID_LOTE_ENTRADA, OLD.NUMERO_CAIXA, OLD.SEQUENCIAL_PRODUTO, OLD.PESO, OLD.ID_LINHA_PRODUCAO,
            OLD.NOME_TERMINAL, TORVA_PCP__PKG_LOTE_ENTRADA__V_MOTIVO_NAO_IMPRESSAO(), SYSDATE(), USER());
END;
