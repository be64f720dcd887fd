-- Demo plant: one company, four automated lines (one per conveyor supplier and
-- one barcode reader + scale line), boxed beef cuts, the day's orders, unused
-- pre-labels, label layouts and the devices of workstation ESTACAO01.
--
-- Load after schema.sql (and session.sql). Re-runnable: rows are written with
-- INSERT OR REPLACE on their keys, so a second run restores the demo rows and
-- leaves rows added since then alone; sequences only ever move forward.
--
-- Demo day: 2026-12-15. Dates are day numbers from 1899-12-30, computed below
-- as julianday(...) - 2415018.5 (2415018.5 = julianday('1899-12-30')).
-- Database user of the demo session: TORVA.
--
-- A line string for the Asuan and Torfresma lines (box on pre-label 100002,
-- contra filé, 8 pieces, 21,350 kg):
--   0000101010000100002R1008%21350g
-- product (9) | pre-label (10) | R | 1 | 0 | pieces (2) | % | grams + "g".
-- The barcode reader of line 4 sends the first 25 characters of that layout.

------------------------------------------------------------------------------
-- Company, configuration, users
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, SIF, LOGOTIPO)
VALUES (1, 'Frigorífico Serra Azul Ltda', 'Serra Azul', '12.345.678/0001-90', '4507', NULL);

DELETE FROM TORVA__CONFIG_TORVA;
INSERT INTO TORVA__CONFIG_TORVA (UTILIZA_RENDIMENTO) VALUES (0);

INSERT OR REPLACE INTO TORVA__EMPRESAS_PERMITIDAS (USUARIO, CODIGO_EMPRESA) VALUES ('TORVA', 1);

-- Wording of common database errors.
INSERT OR REPLACE INTO TORVA__MENSAGEM_ERRO (ID_MENSAGEM_ERRO, CHAVE, MENSAGEM, ORDEM) VALUES
 (1, 'UNIQUE constraint failed',   'Registro já cadastrado. Verifique.', 1),
 (2, 'ORA-00001',                  'Registro já cadastrado. Verifique.', 2),
 (3, 'NOT NULL constraint failed', 'Campo obrigatório não informado.', 3),
 (4, 'database is locked',         'Banco de dados ocupado por outra estação. Tente novamente.', 4);

INSERT OR REPLACE INTO TORVA_PEC__PARAMETROS (CODIGO_EMPRESA, HABILITADO_UE) VALUES (1, 0);

------------------------------------------------------------------------------
-- Stock: stores, movement types, materials parameters
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_MAT__ALMOXARIFADO (CODIGO_ALMOXARIFADO, CODIGO_EMPRESA, DESCRICAO) VALUES
 (10, 1, 'Câmara de Resfriados'),
 (20, 1, 'Câmara de Congelados');

INSERT OR REPLACE INTO TORVA_MAT__TIPO_MOVIMENTACAO (CODIGO_TIPO_MOVIMENTACAO, DESCRICAO, CODIGO_ESPECIE) VALUES
 (101, 'Entrada de Produção', 'PRD'),
 (102, 'Reprocessamento', 'REP'),
 (103, 'Reclassificação', 'RCL');

INSERT OR REPLACE INTO TORVA_MAT__PARAMETRO_MATERIAIS (CODIGO_EMPRESA, DIAS_FUTUROS_ESTOQUE) VALUES (1, 3);

------------------------------------------------------------------------------
-- Plant parameters: production movement 101, day starts at 05:00, box number
-- of 8 digits followed by the factory code, production control off.
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_PCP__PARAMETROS
 (CODIGO_EMPRESA, PRODUCAO, REPROCESSAMENTO, RECLASSIFICACAO, MIUDOS, DESOSSA, HORA_INICIO_DIA,
  ID_TABELA_PCP, UTILIZA_CONTROLE_PRODUCAO, INFORMAR_LAYOUT_REPROCESSO, IMPRESSAO_AUTOMATICA_PRODUCAO,
  TARA_CARRETILHA, TARA_GANCHEIRA)
VALUES (1, 101, 102, 103, NULL, 101, 5.0 / 24, NULL, 0, 0, 1, 1.200, 0.800);

INSERT OR REPLACE INTO TORVA_PCP__PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA)
VALUES (1, '00000000', 1);

------------------------------------------------------------------------------
-- Slaughter destinations and the export sales order
------------------------------------------------------------------------------

-- Domestic market (default destination), USA export with separation lots of
-- up to 1000 kg, first, last and interval sampling (2 boxes between them), and EU
-- export, whose boxes may hold no more pieces than the raw material that entered.
INSERT OR REPLACE INTO TORVA_PEC__DESTINO_ABATE
 (ID_DESTINO_ABATE, SIGLA, DESCRICAO, MERCADO_INTERNO, TIPO_DESTINO, MODELO_RASTREABILIDADE,
  UTILIZA_CONTROLE_PECA, EXIGE_ETIQUETA_INTERNA, UTILIZA_SEPARACAO_LOTE, QTDE_MAXIMA_KG_LOTE,
  FORMATACAO_LOTE, TEMPO_PARADA_LOTE, UTILIZA_COLETA_LOTE, COLETA_PRIMEIRA_CAIXA_LOTE,
  COLETA_ULTIMA_CAIXA_LOTE, COLETA_ALEATORIA_CAIXA_LOTE, QTDE_CAIXA_COLETA_LOTE, CONTROLE_LOTE_POR_OP)
VALUES
 (1, 'MI',  'Mercado Interno',            1, 'D', 'N', 0, 0, 0, NULL,   NULL,  NULL, 0, 0, 0, 0, 0, 0),
 (2, 'EUA', 'Exportação Estados Unidos',  0, 'E', 'S', 0, 0, 1, 1000.0, '000', 0.5,  1, 1, 1, 1, 2, 0),
 (4, 'UE',  'Exportação União Europeia',  0, 'E', 'S', 1, 0, 0, NULL,   NULL,  NULL, 0, 0, 0, 0, 0, 0);

INSERT OR REPLACE INTO TORVA_VEN__ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, CODIGO_CLIENTE, DATA_EMISSAO, ID_DESTINO_ABATE)
VALUES
 (7001, 1, 3001, julianday('2026-12-10') - 2415018.5, 2),
 (7002, 1, 3002, julianday('2026-12-11') - 2415018.5, 4);

------------------------------------------------------------------------------
-- Products: boxed beef cuts. Chilled cuts keep 90 days, frozen 730.
-- Acém is sold at a standard weight of 25 kg (band 24,700 to 25,300).
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_VEN__LINHA (ID_LINHA, DESCRICAO, ORIGEM) VALUES
 (1, 'Bovinos Resfriados', 'P'),
 (2, 'Bovinos Congelados', 'P');

INSERT OR REPLACE INTO TORVA_PCP__FAMILIA (ID_FAMILIA, DESCRICAO) VALUES
 (1, 'Cortes do Traseiro'),
 (2, 'Cortes do Dianteiro');

INSERT OR REPLACE INTO TORVA_PCP__GRUPO (ID_GRUPO, DESCRICAO, ID_FAMILIA) VALUES
 (1, 'Cortes Nobres do Traseiro', 1),
 (2, 'Cortes do Dianteiro', 2),
 (3, 'Costela', 2),
 (4, 'Maminha', 1);

INSERT OR REPLACE INTO TORVA_VEN__EMBALAGEM (ID_EMBALAGEM, DESCRICAO, PESO, UTILIZA_EMBALAGEM_PLASTICA, PESO_EMBALAGEM_PLASTICA) VALUES
 (1, 'Caixa papelão ondulado 20 kg', 0.850, 0, NULL),
 (2, 'Caixa papelão ondulado 25 kg - congelados', 0.950, 0, NULL);

INSERT OR REPLACE INTO TORVA_MAT__MATERIAL (CODIGO_MATERIAL, DESCRICAO, CODIGO_ALMOXARIFADO, ID_LAYOUT_EXP) VALUES
 (50101, 'Contra filé bovino resfriado', 10, 1),
 (50102, 'Picanha bovina resfriada', 10, 1),
 (50103, 'Filé mignon bovino resfriado', 10, 1),
 (50201, 'Acém bovino congelado', 20, 1),
 (50202, 'Músculo bovino congelado', 20, 1),
 (50301, 'Costela bovina congelada', 20, 1),
 (50104, 'Maminha bovina resfriada', 10, 1);

INSERT OR REPLACE INTO TORVA_VEN__PRODUTO
 (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_BARRA, CODIGO_MATERIAL, CODIGO_ALMOXARIFADO,
  CODIGO_UNIDADE_MEDIDA, ID_LINHA, ID_GRUPO, ID_EMBALAGEM, PESO_LIQUIDO, PESO_BRUTO, TARA_PRODUCAO,
  PERMITE_PESO_PADRAO, TIPO_PESO_PADRAO, VALIDA_PRODUCAO_PESO_PADRAO,
  VARIACAO_PESO_PADRAO_MINIMO, VARIACAO_PESO_PADRAO_MAXIMO, ESPECIE_VOLUME, TIPO_CLASSIFICACAO,
  UTILIZA_GANCHEIRA, QUANTIDADE_EMBALAGEM, EMBALAGEM_INDIVIDUAL, EMBALAGEM_COLETIVA,
  DIAS_VALIDADE, CALCULA_VALIDADE_SOBRE, EXIGE_ETIQUETA_INTERNA, ATIVO)
VALUES
 (1, '10101', 'Contra filé bovino resfriado embalado a vácuo', '7891234101010', 50101, 10, 'KG', 1, 1, 1, 20.000, 21.000, 1.000, 0, NULL, 0, NULL,  NULL,  'CX', NULL, 0, 1, 1, 1, 90,  'E', 0, 1),
 (2, '10102', 'Picanha bovina resfriada embalada a vácuo',      '7891234101027', 50102, 10, 'KG', 1, 1, 1, 15.000, 16.000, 1.000, 0, NULL, 0, NULL,  NULL,  'CX', NULL, 0, 1, 1, 1, 90,  'E', 0, 1),
 (3, '10103', 'Filé mignon bovino resfriado embalado a vácuo',  '7891234101034', 50103, 10, 'KG', 1, 1, 1, 18.000, 19.000, 1.000, 0, NULL, 0, NULL,  NULL,  'CX', NULL, 0, 1, 1, 1, 90,  'E', 0, 1),
 (4, '10201', 'Acém bovino congelado - peso padrão 25 kg',      '7891234102017', 50201, 20, 'KG', 2, 2, 2, 25.000, 26.010, 1.010, 1, 'V',  1, 0.300, 0.300, 'CX', NULL, 0, 1, 1, 1, 730, 'E', 0, 1),
 (5, '10202', 'Músculo bovino congelado',                       '7891234102024', 50202, 20, 'KG', 2, 2, 2, 24.000, 25.010, 1.010, 0, NULL, 0, NULL,  NULL,  'CX', NULL, 0, 1, 1, 1, 730, 'E', 0, 1),
 (6, '10301', 'Costela bovina congelada - exportação',          '7891234103014', 50301, 20, 'KG', 2, 3, 2, 27.000, 28.010, 1.010, 0, NULL, 0, NULL,  NULL,  'CX', NULL, 0, 1, 1, 1, 730, 'E', 0, 1),
 (7, '10104', 'Maminha bovina resfriada - exportação UE',      '7891234101041', 50104, 10, 'KG', 1, 4, 1, 20.000, 21.000, 1.000, 0, NULL, 0, NULL,  NULL,  'CX', NULL, 0, 1, 1, 1, 90,  'E', 0, 1);

-- Label descriptions in the station's default label language (14, Portuguese).
INSERT OR REPLACE INTO TORVA_VEN__PRODUTO_PCP (SEQUENCIAL_PRODUTO, ID_IDIOMA, DESCRICAO) VALUES
 (1, 14, 'CONTRA FILÉ BOVINO RESFRIADO'),
 (2, 14, 'PICANHA BOVINA RESFRIADA'),
 (3, 14, 'FILÉ MIGNON BOVINO RESFRIADO'),
 (4, 14, 'ACÉM BOVINO CONGELADO'),
 (5, 14, 'MÚSCULO BOVINO CONGELADO'),
 (6, 14, 'COSTELA BOVINA CONGELADA'),
 (7, 14, 'MAMINHA BOVINA RESFRIADA');

-- Export descriptions in Chinese (language 30), printed through a wide marker.
INSERT OR REPLACE INTO TORVA_VEN__PRODUTO_PCP (SEQUENCIAL_PRODUTO, ID_IDIOMA, DESCRICAO) VALUES
 (1, 30, '冷藏牛外脊'),
 (2, 30, '冷藏牛臀盖肉'),
 (3, 30, '冷藏牛里脊'),
 (4, 30, '冷冻牛肩肉'),
 (5, 30, '冷冻牛腱'),
 (6, 30, '冷冻牛肋排'),
 (7, 30, '冷藏牛臀肉');

------------------------------------------------------------------------------
-- Label layouts
------------------------------------------------------------------------------

-- 1: box label, ZPL (4 x 6 in) for Zebras of 203, 300 and 600 dpi. Markers are
-- the upper-case column names of its SQL; the export description (language 30,
-- Chinese) travels as hexadecimal UTF-16 into a wide marker, since the
-- workstation's code page cannot carry it.
INSERT OR REPLACE INTO TORVA_VEN__LAYOUT_EXP
 (ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, ATIVO, NOVO_LAYOUT, SQL,
  LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI)
VALUES (1, 'Etiqueta de caixa padrão ZPL 100x150', 'ETQ', 'ZPL', 'E', 14, 1, 1,
'SELECT P.CODIGO_PRODUTO,
       NVL(PP.DESCRICAO, P.DESCRICAO) DESCRICAO,
       TORVA_VEN.PKG_LAYOUT_EXP.TEXTO_UNICODE(PX.DESCRICAO) DESCRICAO_EXPORTACAO,
       E.RAZAO_SOCIAL,
       E.SIF,
       :NUMERO_CAIXA NUMERO_CAIXA,
       TO_CHAR(:DATA_PRODUCAO, ''DD/MM/YYYY'') DATA_PRODUCAO,
       TO_CHAR(:DATA_VALIDADE, ''DD/MM/YYYY'') DATA_VALIDADE,
       TO_CHAR(:PESO_LIQUIDO, ''FM990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') PESO_LIQUIDO,
       TO_CHAR(:PESO_BRUTO, ''FM990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') PESO_BRUTO,
       :QUANTIDADE QUANTIDADE,
       P.CODIGO_PRODUTO || :NUMERO_CAIXA CODIGO_BARRAS
  FROM TORVA_VEN.PRODUTO P
  LEFT JOIN TORVA_VEN.PRODUTO_PCP PP
    ON PP.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO AND PP.ID_IDIOMA = :ID_IDIOMA
  LEFT JOIN TORVA_VEN.PRODUTO_PCP PX
    ON PX.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO AND PX.ID_IDIOMA = 30
  JOIN TORVA_FIS.EMPRESA E
    ON E.CODIGO_EMPRESA = :CODIGO_EMPRESA
 WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO',
'^XA
^CI28
^PW812
^LL1218
^LH0,0
^FO30,30^GB752,1158,3^FS
^FO50,55^A0N,34,34^FD<<RAZAO_SOCIAL>>^FS
^FO50,97^A0N,26,26^FDS.I.F. <<SIF>> - PRODUTO DE ORIGEM ANIMAL^FS
^FO50,150^A0N,44,44^FB712,2,0,L^FD<<DESCRICAO>>^FS
^FO50,250^A@N,30,30,E:ANMDJ.TTF^FD<<UNICODE DESCRICAO_EXPORTACAO>>^FS
^FO50,300^A0N,30,30^FDCÓDIGO: <<CODIGO_PRODUTO>>^FS
^FO50,350^A0N,30,30^FDPRODUÇÃO: <<DATA_PRODUCAO>>^FS
^FO430,350^A0N,30,30^FDVALIDADE: <<DATA_VALIDADE>>^FS
^FO50,410^A0N,44,44^FDPESO LÍQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO50,470^A0N,30,30^FDPESO BRUTO: <<PESO_BRUTO>> KG^FS
^FO50,520^A0N,30,30^FDPEÇAS: <<QUANTIDADE>>^FS
^FO430,520^A0N,30,30^FDCAIXA: <<NUMERO_CAIXA>>^FS
^FO80,600^BY3^BCN,160,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^FO50,860^A0N,24,24^FDINDÚSTRIA BRASILEIRA^FS
^XZ',
'^XA
^CI28
^PW1218
^LL1827
^LH0,0
^FO45,45^GB1128,1737,4^FS
^FO75,82^A0N,51,51^FD<<RAZAO_SOCIAL>>^FS
^FO75,146^A0N,39,39^FDS.I.F. <<SIF>> - PRODUTO DE ORIGEM ANIMAL^FS
^FO75,225^A0N,66,66^FB1068,2,0,L^FD<<DESCRICAO>>^FS
^FO75,375^A@N,45,45,E:ANMDJ.TTF^FD<<UNICODE DESCRICAO_EXPORTACAO>>^FS
^FO75,450^A0N,45,45^FDCÓDIGO: <<CODIGO_PRODUTO>>^FS
^FO75,525^A0N,45,45^FDPRODUÇÃO: <<DATA_PRODUCAO>>^FS
^FO645,525^A0N,45,45^FDVALIDADE: <<DATA_VALIDADE>>^FS
^FO75,615^A0N,66,66^FDPESO LÍQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO75,705^A0N,45,45^FDPESO BRUTO: <<PESO_BRUTO>> KG^FS
^FO75,780^A0N,45,45^FDPEÇAS: <<QUANTIDADE>>^FS
^FO645,780^A0N,45,45^FDCAIXA: <<NUMERO_CAIXA>>^FS
^FO120,900^BY4^BCN,240,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^FO75,1290^A0N,36,36^FDINDÚSTRIA BRASILEIRA^FS
^XZ',
'^XA
^CI28
^PW2436
^LL3654
^LH0,0
^FO90,90^GB2256,3474,9^FS
^FO150,165^A0N,102,102^FD<<RAZAO_SOCIAL>>^FS
^FO150,291^A0N,78,78^FDS.I.F. <<SIF>> - PRODUTO DE ORIGEM ANIMAL^FS
^FO150,450^A0N,132,132^FB2136,2,0,L^FD<<DESCRICAO>>^FS
^FO150,750^A@N,90,90,E:ANMDJ.TTF^FD<<UNICODE DESCRICAO_EXPORTACAO>>^FS
^FO150,900^A0N,90,90^FDCÓDIGO: <<CODIGO_PRODUTO>>^FS
^FO150,1050^A0N,90,90^FDPRODUÇÃO: <<DATA_PRODUCAO>>^FS
^FO1290,1050^A0N,90,90^FDVALIDADE: <<DATA_VALIDADE>>^FS
^FO150,1230^A0N,132,132^FDPESO LÍQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO150,1410^A0N,90,90^FDPESO BRUTO: <<PESO_BRUTO>> KG^FS
^FO150,1560^A0N,90,90^FDPEÇAS: <<QUANTIDADE>>^FS
^FO1290,1560^A0N,90,90^FDCAIXA: <<NUMERO_CAIXA>>^FS
^FO240,1800^BY9^BCN,480,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^FO150,2580^A0N,72,72^FDINDÚSTRIA BRASILEIRA^FS
^XZ');

-- 2: box label as a field layout for a Zebra on a port: the records are ZPL
-- commands, so the one line the port receives is a whole label. Record 2 is
-- fixed width (the description padded to 40 inside its field); the others are
-- free. The print file is in the workstation's code page (^CI27).
INSERT OR REPLACE INTO TORVA_VEN__LAYOUT_EXP
 (ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, ATIVO, NOVO_LAYOUT, SQL)
VALUES (2, 'Etiqueta de caixa ZPL (campos)', 'ETQ', 'TXT', 'E', 14, 1, 0,
'SELECT P.CODIGO_PRODUTO,
       P.DESCRICAO,
       :NUMERO_CAIXA NUMERO_CAIXA,
       :PESO_LIQUIDO PESO_LIQUIDO,
       :QUANTIDADE QUANTIDADE,
       :DATA_PRODUCAO DATA_PRODUCAO,
       :DATA_VALIDADE DATA_VALIDADE
  FROM TORVA_VEN.PRODUTO P
 WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO');

INSERT OR REPLACE INTO TORVA_VEN__LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO, DESCRICAO) VALUES
 (21, 2, 1, 0, 'Início da etiqueta'),
 (22, 2, 2, 1, 'Descrição'),
 (23, 2, 3, 0, 'Peso, peças e datas'),
 (24, 2, 4, 0, 'Código de barras'),
 (25, 2, 5, 0, 'Fim da etiqueta');

-- TIPO: C constant, V column of the SQL.
INSERT OR REPLACE INTO TORVA_VEN__LAYOUT_EXP_CAMPO
 (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, NOME, TIPO, CONTEUDO, FORMATO, TAMANHO, ELIMINA_ESPACO_VAZIO)
VALUES
 (211, 21, 1, 'Início',         'C', '^XA^CI27^PW812^LL600',             NULL,           NULL, 0),
 (221, 22, 1, 'Texto',          'C', '^FO40,40^A0N,34,34^FD',            NULL,           21, 0),
 (222, 22, 2, 'Descrição',      'V', 'DESCRICAO',                        NULL,           40, 0),
 (223, 22, 3, 'Fecha texto',    'C', '^FS',                              NULL,           3,  0),
 (231, 23, 1, 'Texto',          'C', '^FO40,100^A0N,28,28^FDPESO LIQ.: ', NULL,          NULL, 0),
 (232, 23, 2, 'Peso líquido',   'V', 'PESO_LIQUIDO',                     '990D000',      NULL, 1),
 (233, 23, 3, 'Texto',          'C', ' KG  PEÇAS: ',                     NULL,           NULL, 0),
 (234, 23, 4, 'Peças',          'V', 'QUANTIDADE',                       '990',          NULL, 1),
 (235, 23, 5, 'Texto',          'C', '  PROD.: ',                        NULL,           NULL, 0),
 (236, 23, 6, 'Produção',       'V', 'DATA_PRODUCAO',                    'DD/MM/YYYY',   NULL, 1),
 (237, 23, 7, 'Texto',          'C', '  VAL.: ',                         NULL,           NULL, 0),
 (238, 23, 8, 'Validade',       'V', 'DATA_VALIDADE',                    'DD/MM/YYYY',   NULL, 1),
 (239, 23, 9, 'Fecha texto',    'C', '^FS',                              NULL,           NULL, 0),
 (241, 24, 1, 'Código barras',  'C', '^FO40,160^BY3^BCN,100,Y,N,N^FD',   NULL,           NULL, 0),
 (242, 24, 2, 'Código produto', 'V', 'CODIGO_PRODUTO',                   NULL,           NULL, 1),
 (243, 24, 3, 'Número caixa',   'V', 'NUMERO_CAIXA',                     NULL,           NULL, 1),
 (244, 24, 4, 'Fecha barra',    'C', '^FS',                              NULL,           NULL, 0),
 (251, 25, 1, 'Fim',            'C', '^XZ',                              NULL,           NULL, 0);

-- 3: error label of a rejected box; the station passes the log row's id as the
-- box number.
INSERT OR REPLACE INTO TORVA_VEN__LAYOUT_EXP
 (ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, ATIVO, NOVO_LAYOUT, SQL, LAYOUT_ETIQUETA)
VALUES (3, 'Etiqueta de erro - produção automática', 'ERR', 'ZPL', 'E', 14, 1, 1,
'SELECT PA.ID_PRODUCAO_AUTOMATICA,
       PA.MENSAGEM_ERRO,
       NVL(PA.STRING_PLC, ''-'') STRING_PLC,
       TO_CHAR(PA.DATA_CRIACAO, ''DD/MM/YYYY HH24:MI:SS'') DATA_CRIACAO,
       NVL(L.DESCRICAO, ''Linha não identificada'') LINHA
  FROM TORVA_PCP.PRODUCAO_AUTOMATICA PA
  LEFT JOIN TORVA_PCP.LINHA_PRODUCAO L
    ON L.ID_LINHA_PRODUCAO = PA.ID_LINHA_PRODUCAO
 WHERE PA.ID_PRODUCAO_AUTOMATICA = :NUMERO_CAIXA',
'^XA
^CI28
^PW812
^LL600
^FO30,30^GB752,540,6^FS
^FO50,60^A0N,60,60^FDCAIXA REJEITADA^FS
^FO50,140^A0N,28,28^FDREGISTRO <<ID_PRODUCAO_AUTOMATICA>> - <<DATA_CRIACAO>>^FS
^FO50,180^A0N,28,28^FD<<LINHA>>^FS
^FO50,230^A0N,30,30^FB712,4,0,L^FD<<MENSAGEM_ERRO>>^FS
^FO50,400^A0N,22,22^FDLEITURA: <<STRING_PLC>>^FS
^FO50,450^BY2^BCN,80,N,N,N^FD<<ID_PRODUCAO_AUTOMATICA>>^FS
^XZ');

-- 4: export carton label (EU), ZPL 203 dpi (4 x 6 in): the GS1-128 barcodes a retailer's
-- warehouse reads, composed from the box's own data, and the texts the EU beef rules ask
-- on a carton. (01) the variable-measure GTIN-14 (indicator 9) of the product's GTIN-13,
-- (3102) the net weight in kg with 2 decimals, (13) the packing date, (10) the lot (the
-- order's lot number, else the production order), (21) the box number. Two symbols: the
-- five fields together pass the 48 data characters a GS1-128 symbol holds. The weighing's
-- id is the alibi number of a weight dispute. Born and reared in: the plant slaughters
-- Brazilian cattle only; a plant that keeps the animals' origin selects it instead.
INSERT OR REPLACE INTO TORVA_VEN__LAYOUT_EXP
 (ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, ATIVO, NOVO_LAYOUT, SQL, LAYOUT_ETIQUETA)
VALUES (4, 'Etiqueta de caixa exportação UE - GS1-128', 'EXP', 'ZPL', 'E', 14, 1, 1,
'SELECT P.CODIGO_PRODUTO,
       NVL(PP.DESCRICAO, P.DESCRICAO) DESCRICAO,
       E.RAZAO_SOCIAL,
       E.SIF,
       :NUMERO_CAIXA NUMERO_CAIXA,
       TORVA_VEN.PKG_LAYOUT_EXP.GTIN_PESO_VARIAVEL(P.CODIGO_BARRA) GTIN,
       TO_CHAR(ROUND(:PESO_LIQUIDO * 100), ''FM000000'') PESO_3102,
       TO_CHAR(:PESO_LIQUIDO, ''FM990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') PESO_LIQUIDO,
       TO_CHAR(:DATA_PRODUCAO, ''YYMMDD'') DATA_13,
       TO_CHAR(:DATA_PRODUCAO, ''DD/MM/YYYY'') DATA_EMBALAGEM,
       TO_CHAR(:DATA_VALIDADE, ''DD/MM/YYYY'') DATA_VALIDADE,
       TO_CHAR(NVL(NULLIF(:NUMERO_LOTE, 0), :ID_TABELA_PCP), ''FM99999999990'') LOTE,
       ''BRASIL'' NASCIDO_EM,
       ''BRASIL'' CRIADO_EM,
       ''BRASIL - SIF '' || E.SIF ABATIDO_EM,
       ''BRASIL - SIF '' || E.SIF DESOSSADO_EM,
       (SELECT MAX(PC.ID_PESAGEM_CAIXA)
          FROM TORVA_PCP.LOTE_ENTRADA LE
          JOIN TORVA_PCP.PRODUCAO_AUTOMATICA PA ON PA.ID_LOTE_ENTRADA = LE.ID_LOTE_ENTRADA
          JOIN TORVA_PCP.PESAGEM_CAIXA PC ON PC.ID_PRODUCAO_AUTOMATICA = PA.ID_PRODUCAO_AUTOMATICA
         WHERE LE.NUMERO_CAIXA = :NUMERO_CAIXA) ID_PESAGEM
  FROM TORVA_VEN.PRODUTO P
  LEFT JOIN TORVA_VEN.PRODUTO_PCP PP
    ON PP.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO AND PP.ID_IDIOMA = :ID_IDIOMA
  JOIN TORVA_FIS.EMPRESA E
    ON E.CODIGO_EMPRESA = :CODIGO_EMPRESA
 WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO',
'^XA
^CI28
^PW812
^LL1218
^LH0,0
^FO30,30^GB752,1158,3^FS
^FO50,50^A0N,30,30^FD<<RAZAO_SOCIAL>>^FS
^FO50,88^A0N,24,24^FDS.I.F. <<SIF>> - PRODUTO DO BRASIL / PRODUCT OF BRAZIL^FS
^FO50,130^A0N,38,38^FB712,2,0,L^FD<<DESCRICAO>>^FS
^FO50,222^A0N,26,26^FDCÓDIGO / CODE: <<CODIGO_PRODUTO>>^FS
^FO50,258^A0N,26,26^FDREFERÊNCIA / REFERENCE: <<LOTE>>^FS
^FO50,296^A0N,24,24^FDNASCIDO EM / BORN IN: <<NASCIDO_EM>>^FS
^FO50,328^A0N,24,24^FDCRIADO EM / REARED IN: <<CRIADO_EM>>^FS
^FO50,360^A0N,24,24^FDABATIDO EM / SLAUGHTERED IN: <<ABATIDO_EM>>^FS
^FO50,392^A0N,24,24^FDDESOSSADO EM / CUT IN: <<DESOSSADO_EM>>^FS
^FO50,436^A0N,26,26^FDEMBALADO / PACKED: <<DATA_EMBALAGEM>>^FS
^FO430,436^A0N,26,26^FDVALIDADE / USE BY: <<DATA_VALIDADE>>^FS
^FO50,478^A0N,40,40^FDPESO LÍQUIDO / NET WEIGHT: <<PESO_LIQUIDO>> KG^FS
^FO50,530^A0N,26,26^FDCAIXA / CARTON: <<NUMERO_CAIXA>>^FS
^FO430,530^A0N,26,26^FDPESAGEM / WEIGHING: <<ID_PESAGEM>>^FS
^FO60,600^BY2^BCN,150,Y,N,N,D^FD(01)<<GTIN>>(3102)<<PESO_3102>>(13)<<DATA_13>>^FS
^FO60,840^BY2^BCN,150,Y,N,N,D^FD(10)<<LOTE>>(21)<<NUMERO_CAIXA>>^FS
^FO50,1100^A0N,24,24^FDINDÚSTRIA BRASILEIRA^FS
^XZ');

------------------------------------------------------------------------------
-- Production lines, their users and process
------------------------------------------------------------------------------

-- 1 Asuan PLC (OPC), 2 Aplipack packing machine (we connect to 127.0.0.1:9100),
-- 3 Torfresma conveyor (connects to us on 9200), 4 barcode reader + scale.
INSERT OR REPLACE INTO TORVA_PCP__LINHA_PRODUCAO
 (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, TIPO_PROCESSO, CODIGO_FABRICA,
  CODIGO_ALMOXARIFADO_PRODUCAO, UTILIZA_ESTEIRA_AUTOMATIZADA, FORNECEDOR_ESTEIRA_AUTOMAT,
  HOST_AUTOMATIZACAO, PORT_AUTOMATIZACAO, TIMEOUT_PESAGEM, IMPRIME_ETIQUETA_ERRO, ID_LAYOUT_PRE_ETQ_ERRO,
  DESATIVAR_CONTROLE_PC_PRODUZ, PERMITE_SELECIONAR_OP, INFORMAR_QTDE_PECAS)
VALUES
 (1, 1, 'Linha 01 - Desossa Resfriados (Asuan)',  1, 'D', '1', 10,   1, 'Asuan',     NULL,        NULL, 7000, 1, 3, 0, 0, 1),
 (2, 1, 'Linha 02 - Congelados (Aplipack)',        1, 'D', '1', 20,   1, 'Aplipack',  '127.0.0.1', 9100, 7000, 0, 3, 0, 0, 1),
 (3, 1, 'Linha 03 - Esteira Torfresma',            1, 'D', '1', NULL, 1, 'Torfresma', NULL,        9200, 7000, 1, 3, 0, 0, 1),
 (4, 1, 'Linha 04 - Balança e Leitor',             1, 'D', '1', 10,   1, 'Toledo',    NULL,        NULL, 3000, 1, 3, 0, 0, 1);

INSERT OR REPLACE INTO TORVA_PCP__USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES
 (1, 'TORVA'), (2, 'TORVA'), (3, 'TORVA'), (4, 'TORVA');

INSERT OR REPLACE INTO TORVA_PCP__PROCESSO (ID_PROCESSO, CODIGO_EMPRESA, DESCRICAO, ATIVO)
VALUES (1, 1, 'Encaixotamento', 1);

-- Boxing is weighed automatically in and confirmed at the output; store 0
-- leaves the choice to the line or the material.
INSERT OR REPLACE INTO TORVA_PCP__LINHA_PRODUCAO_PROCESSO
 (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, ID_PROCESSO, SEQUENCIA, PESAGEM_ENTRADA, PESAGEM_SAIDA,
  AGRUPAR, IMPRIMIR_ETIQUETA, CODIGO_ALMOXARIFADO)
VALUES
 (1, 1, 1, 1, 'A', 'M', 'ENC', 1, 0),
 (2, 2, 1, 1, 'A', 'M', 'ENC', 1, 0),
 (3, 3, 1, 1, 'A', 'M', 'ENC', 1, 0),
 (4, 4, 1, 1, 'A', 'M', 'ENC', 1, 0);

------------------------------------------------------------------------------
-- Production orders of the demo day, one per line, all active.
-- Items: process 1, label language 14, weighed (P), 5 % tolerance,
-- tare = vacuum bags (TARA_EMBALAGEM) + box (TARA_ORDEM_PRODUCAO).
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_PCP__TABELA_PCP
 (ID_TABELA_PCP, CODIGO_EMPRESA, DESCRICAO, ID_LINHA_PRODUCAO, SITUACAO, DATA_PROGRAMACAO, PRIORIDADE,
  OPERACAO, ORIGEM, ID_ORDEM_VENDA, LOTE_ABATE_ETIQUETA, ID_TURNO)
VALUES
 (1001, 1, 'Desossa resfriados - linha 01',           1, 'A', julianday('2026-12-15') - 2415018.5, 1, 'P', NULL, NULL, 0, NULL),
 (1002, 1, 'Congelados mercado interno - linha 02',   2, 'A', julianday('2026-12-15') - 2415018.5, 1, 'P', NULL, NULL, 0, NULL),
 (1003, 1, 'Mercado interno e exportação EUA - linha 03', 3, 'A', julianday('2026-12-15') - 2415018.5, 1, 'P', NULL, NULL, 0, NULL),
 (1004, 1, 'Balança e leitor - linha 04',             4, 'A', julianday('2026-12-15') - 2415018.5, 1, 'P', NULL, NULL, 0, NULL),
 (1006, 1, 'Maminha exportação UE - linha 03',        3, 'A', julianday('2026-12-15') - 2415018.5, 2, 'P', NULL, 7002, 0, NULL);

-- Order 1002 prints the field layout; the export items carry their sales orders.
-- Maminha counts two pieces per deboning weighing (FATOR_RASTREABILIDADE_DESOSSA).
INSERT OR REPLACE INTO TORVA_PCP__ITEM_TABELA_PCP
 (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, SITUACAO, PRIORIDADE_PRODUCAO, ID_PROCESSO,
  ID_ORDEM_VENDA, ID_IDIOMA, ID_LAYOUT_EXP, QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, TOLERANCIA,
  TIPO_UNIDADE_MEDIDA, QTD_MINIMA_PECAS, QTD_MAXIMA_PECAS, LIMITE_MINIMO_PESO, LIMITE_MAXIMO_PESO,
  TARA_EMBALAGEM, TARA_ORDEM_PRODUCAO, IMPRIME_VALIDADE, DATA_ABATE, SEXO, FATOR_RASTREABILIDADE_DESOSSA)
VALUES
 (10011, 1001, 1, 'A', 1, 1, NULL, 14, 1, 3000, 0, 5, 'P',  6, 12, 15.000, 25.000, 0.150, 0.850, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10012, 1001, 2, 'A', 2, 1, NULL, 14, 1, 1500, 0, 5, 'P', 10, 18, 12.000, 18.000, 0.150, 0.850, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10013, 1001, 3, 'A', 3, 1, NULL, 14, 1, 1200, 0, 5, 'P',  8, 14, 15.000, 21.000, 0.150, 0.850, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10021, 1002, 4, 'A', 1, 1, NULL, 14, 2, 5000, 0, 5, 'P',  1,  8,  0.000,  0.000, 0.060, 0.950, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10022, 1002, 5, 'A', 2, 1, NULL, 14, 2, 4000, 0, 5, 'P',  4, 10, 20.000, 28.000, 0.060, 0.950, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10031, 1003, 1, 'A', 1, 1, NULL, 14, 1, 2000, 0, 5, 'P',  6, 12, 15.000, 25.000, 0.150, 0.850, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10032, 1003, 6, 'A', 2, 1, 7001, 14, 1, 5000, 0, 5, 'P',  2,  6, 22.000, 30.000, 0.060, 0.950, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10041, 1004, 2, 'A', 1, 1, NULL, 14, 1, 1500, 0, 5, 'P', 10, 18, 12.000, 18.000, 0.150, 0.850, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10042, 1004, 4, 'A', 2, 1, NULL, 14, 1, 5000, 0, 5, 'P',  1,  8,  0.000,  0.000, 0.060, 0.950, 1, julianday('2026-12-13') - 2415018.5, 'M', 1),
 (10061, 1006, 7, 'A', 1, 1, 7002, 14, 4, 1000, 0, 5, 'P',  2, 12, 15.000, 25.000, 0.150, 0.850, 1, julianday('2026-12-13') - 2415018.5, 'M', 2);

-- Orders started by production control at 05:10 (read only when it is switched on).
INSERT OR REPLACE INTO TORVA_PCP__HISTORICO_HORAS_TABELA_PCP
 (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, SITUACAO, DATA_INICIO, DATA_FIM, USUARIO)
VALUES
 (1, 1001, 'A', julianday('2026-12-15 05:10') - 2415018.5, NULL, 'TORVA'),
 (2, 1002, 'A', julianday('2026-12-15 05:10') - 2415018.5, NULL, 'TORVA'),
 (3, 1003, 'A', julianday('2026-12-15 05:10') - 2415018.5, NULL, 'TORVA'),
 (4, 1004, 'A', julianday('2026-12-15 05:10') - 2415018.5, NULL, 'TORVA'),
 (5, 1006, 'A', julianday('2026-12-15 05:10') - 2415018.5, NULL, 'TORVA');

-- Raw material in for the EU order: six maminha weighings on the deboning floor of
-- line 03, twelve pieces with the item's factor of 2.
INSERT OR REPLACE INTO TORVA_PCP__ORDEM_PRODUCAO
 (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DATA_PRODUCAO, SITUACAO)
VALUES (1, 1006, 3, 1, julianday('2026-12-15') - 2415018.5, 'A');

INSERT OR REPLACE INTO TORVA_PEC__PESAGEM_DESOSSA
 (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO, QUANTIDADE_PECAS, DATA_PESAGEM)
VALUES
 (1, 1, 7, 1.850, 1, julianday('2026-12-15 05:40') - 2415018.5),
 (2, 1, 7, 1.920, 1, julianday('2026-12-15 05:41') - 2415018.5),
 (3, 1, 7, 1.780, 1, julianday('2026-12-15 05:43') - 2415018.5),
 (4, 1, 7, 2.010, 1, julianday('2026-12-15 05:44') - 2415018.5),
 (5, 1, 7, 1.890, 1, julianday('2026-12-15 05:46') - 2415018.5),
 (6, 1, 7, 1.960, 1, julianday('2026-12-15 05:47') - 2415018.5);

------------------------------------------------------------------------------
-- Pre-labels printed at boxing (06:00). 1xxxxx line 1, 2xxxxx line 2 (the
-- packing machine reads ID_ALFA), 3xxxxx line 3, 4xxxxx line 4.
-- 100001 is already boxed; 300004 went to sample collection and is still pending;
-- 300013 to 300015 are maminha for the EU order.
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_PCP__LOTE_SEPARACAO
 (ID_LOTE_SEPARACAO, CODIGO_EMPRESA, DATA_LOTE, SEQUENCIAL_PRODUTO, SEQUENCIA_LOTE, PESO_LIMITE_LOTE,
  PESO_PRODUZIDO, TOTAL_AMOSTRAS, SITUACAO)
VALUES (1, 1, julianday('2026-12-15') - 2415018.5, 6, 1, 1000.0, 27.400, 4, 'A');

INSERT OR REPLACE INTO TORVA_PCP__PRE_ETIQUETA
 (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, ID_TABELA_PCP, PESO_LIQUIDO, TARA, PECAS,
  DATA_CRIACAO, USUARIO_CRIACAO, ID_LOTE_SEPARACAO, SEQUENCIA_ETIQUETA, ULTIMA_ETIQUETA_LOTE,
  AMOSTRA, AMOSTRA_AUTOMATICA, USER_SEPARACAO_AMOSTRA, DATA_SEPARACAO_AMOSTRA, DATA_COLETA_AMOSTRA)
VALUES
 (100001, 'A100001', 1, 1, 1001, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (100002, 'A100002', 1, 1, 1001, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (100003, 'A100003', 1, 2, 1001, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (100004, 'A100004', 1, 3, 1001, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (200001, 'A200001', 2, 4, 1002, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (200002, 'A200002', 2, 4, 1002, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (200003, 'A200003', 2, 5, 1002, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300001, 'A300001', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300002, 'A300002', 3, 6, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300003, 'A300003', 3, 6, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300004, 'A300004', 3, 6, 1003, 27.400, 1.010, 4, julianday('2026-12-15 06:52:30') - 2415018.5, 'TORVA', 1, 1, 0, 'S', 1, 'TORVA', julianday('2026-12-15 06:52:30') - 2415018.5, NULL),
 (300005, 'A300005', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300006, 'A300006', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300007, 'A300007', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300008, 'A300008', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300009, 'A300009', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300010, 'A300010', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300011, 'A300011', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300012, 'A300012', 3, 1, 1003, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300013, 'A300013', 3, 7, 1006, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300014, 'A300014', 3, 7, 1006, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (300015, 'A300015', 3, 7, 1006, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (400001, 'A400001', 4, 2, 1004, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (400002, 'A400002', 4, 2, 1004, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (400003, 'A400003', 4, 4, 1004, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL),
 (400004, 'A400004', 4, 4, 1004, NULL, NULL, NULL, julianday('2026-12-15 06:00') - 2415018.5, 'TORVA', NULL, NULL, 0, 'N', 0, NULL, NULL, NULL);

------------------------------------------------------------------------------
-- The day so far: one box accepted on line 1, one unknown pre-label, and the
-- export box pulled for sampling on line 3.
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_PCP__LOTE_ENTRADA
 (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, CODIGO_ALMOXARIFADO, ID_LINHA_PRODUCAO, ID_TABELA_PCP,
  ID_ITEM_TABELA_PCP, ID_PROCESSO, UTILIZA_PROCESSO_PRODUCAO, DATA_PRODUCAO, DATA_VALIDADE, DATA_ETIQUETA,
  DATA_IMPRESSA, DATA_ABATE, PESO, QUANTIDADE, TIPO_EMBALAGEM, TARA_TOTAL, TARA_EMBALAGEM, TARA_CAIXA,
  PESO_RECIPIENTE, QTDE_VARA, TARA_TOTAL_VARA, TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, PRODUCAO,
  REPROCESSAMENTO, REIMPRESSAO, ESTORNO, SEGUNDA_VIA, LIBERADO, ID_IDIOMA, SEXO, ORIGEM, CODIGO_SIF,
  NOME_TERMINAL, USUARIO_CRIACAO)
VALUES
 (5001, '00000120001', 1, 10, 1, 1001, 10011, 1, 0,
  julianday('2026-12-15') - 2415018.5, julianday('2027-03-15') - 2415018.5,
  julianday('2026-12-15 06:42:10') - 2415018.5, julianday('2026-12-15') - 2415018.5,
  julianday('2026-12-13') - 2415018.5, 20.350, 8, 1, 1.000, 0.150, 0.850,
  0, 0, 0, 101, 'PRD', 1, 0, 0, 0, 0, 0, 14, 'M', 'P', '4507', 'ESTACAO01', 'TORVA');

INSERT OR REPLACE INTO TORVA_PCP__PRODUCAO_AUTOMATICA
 (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, ID_TABELA_PCP, DATA_PRODUCAO,
  DATA_CRIACAO, USUARIO_CRIACAO, STRING_PLC, MENSAGEM_ERRO, ORIGEM_AUTOMATICA)
VALUES
 (901, 1, 100001, 5001, 1001, julianday('2026-12-15') - 2415018.5, julianday('2026-12-15 06:42:10') - 2415018.5,
  'TORVA', '0000101010000100001R1008%21350g', 'Gerado Lote Entrada', 1),
 (902, 1, NULL, NULL, NULL, NULL, julianday('2026-12-15 06:45:03') - 2415018.5,
  'TORVA', '0000101010000199999R1008%20900g', 'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)', 1),
 (903, 3, 300004, NULL, 1003, julianday('2026-12-15') - 2415018.5, julianday('2026-12-15 06:52:30') - 2415018.5,
  'TORVA', '0000103010000300004R1004%28410g', 'ERROR_0020: Caixa selecionada para amostra.', 1);

------------------------------------------------------------------------------
-- Workstation ESTACAO01: serial scale on COM3 (default), network scale at
-- 127.0.0.1:4001, barcode reader on COM2 ending its code with CR, Zebra 203 dpi
-- printer written to a file, and the tags of the Asuan line's PLC.
--
-- Scale message (generic decoder): STX "E 021.350 kg" ETX; position 1 'E' =
-- stable ('I' while moving), weight in positions 3-9 with 3 decimals.
------------------------------------------------------------------------------

INSERT OR REPLACE INTO TORVA_PCP__BALANCA
 (ID_BALANCA, NOME_MODELO_BALANCA, DESCRICAO, ROTINA, FORMA_ENVIO_PESO, POSICAO_INICIO_SEQ_PESAGEM, TAMANHO_SEQ_PESAGEM)
VALUES
 (1, 'TOLEDO 9091', 'Indicador Toledo 9091 - saída contínua', 'G', 0, 0, 0),
 (2, 'TOLEDO 2180', 'Indicador Toledo 2180 - Ethernet',       'G', 0, 0, 0);

INSERT OR REPLACE INTO TORVA_PCP__PARAMETRO_BALANCA
 (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO,
  BALANCA, PORTA, ARMAZENA_BUFFER, SLEEP, CARACTER_ESTAB, CARACTER_ZERADA, UTILIZA_ESTABILIZACAO_BALANCA,
  UTILIZA_ESTABILIZACAO_BALANCAO, TAMANHO_STRING, NUMERO_DECIMAIS, INICIO_STRING, FIM_STRING,
  POSICOES_PESO, POSICOES_ESTAB, QUANTIDADE_VERIFICACAO_PESO, VARIACAO_VERIFICACAO_PESO,
  BITS_SEGUNDOS, BITS_DADOS, BITS_PARADA, PARIDADE, CONTROLE_FLUXO, INTERVALO_PESO,
  PORTA_LEITOR, TIPO_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR,
  BITS_DADOS_LEITOR, BITS_PARADA_LEITOR, PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, ENVIAR_FEEDBACK_LEITOR_SERIAL,
  ATIVA_LEITOR_2, UTILIZA_LEITOR_PH, EQUIP_CLAS_CONFIRMACAO_AUTO,
  TERMINAL_SEM_PORTA_SERIAL, TERMINAL_DIF, UTILIZA_RFID, TROCAR_PROD_BALANCA_ZERADA,
  USA_SPOOL_IMPRESSAO_ETIQUETA, PORTA_IMPRESSORA_1, PORTA_IMPRESSORA_2, RESOLUCAO_IMPRESSORA_ZEBRA,
  PLC_COMUNICACAO, PLC_TAG_SERVER, PLC_TAG_IDENTIFICADOR, PLC_TAG_READ_ITEM1, PLC_TAG_WRITE_ITEM1)
VALUES
 (1, 1, 'ESTACAO01',
  'TOLEDO 9091', 'COM3', 0, 50, 'E', 'I', 1,
  1, 7, 3, 2, 3,
  3, 1, 3, 0,
  9600, 8, 1, 'NENHUM', 'NENHUM', 1,
  'COM2', 'SERIAL', NULL, char(13), 9600,
  8, 1, 'NENHUM', 'NENHUM', 0,
  0, 0, 0,
  0, 0, 0, 0,
  0, '/tmp/zebra_estacao01.prn', NULL, '1',
  'OPC', 'Kepware.KEPServerEX.V6', 'Linha01.PLC.DTR', 'Linha01.PLC.Dados', 'Linha01.PLC.DSR');

INSERT OR REPLACE INTO TORVA_PCP__PARAMETRO_BALANCA_ITEM
 (ID_PARAMETRO_BALANCA_ITEM, ID_PARAMETRO_BALANCA, ID_BALANCA, DESCRICAO_BALANCA, PADRAO, COMUNICACAO,
  PORTA, IP, IP_PORTA, DETECTAR_PORTA_SERIAL, ARMAZENA_BUFFER, TAMANHO_BUFFER, SLEEP,
  CARACTER_ESTAB, CARACTER_ZERADA, UTILIZA_ESTABILIZACAO_BALANCA, TAMANHO_STRING, NUMERO_DECIMAIS,
  INICIO_STRING, FIM_STRING, POSICOES_PESO, POSICOES_ESTAB, QUANTIDADE_VERIFICACAO_PESO,
  BITS_SEGUNDOS, BITS_DADOS, BITS_PARADA, PARIDADE, CONTROLE_FLUXO,
  FORMA_ENVIO_PESO, COMANDO_LEITURA_BALANCA, PROTOCOLO_CAPTURA_PESO)
VALUES
 (11, 1, 1, 'Balança da esteira - linha 04', 1, 'S',
  'COM3', NULL, NULL, 0, 0, NULL, 50,
  'E', 'I', 1, 7, 3,
  2, 3, 3, 1, 3,
  9600, 8, 1, 'NENHUM', 'NENHUM',
  0, NULL, 0),
 (12, 1, 2, 'Balança de plataforma em rede', 0, 'I',
  NULL, '127.0.0.1', 4001, 0, 0, 12, 50,
  'E', 'I', 1, 7, 3,
  2, 3, 3, 1, 3,
  NULL, NULL, NULL, NULL, NULL,
  0, NULL, 0);

------------------------------------------------------------------------------
-- Sequences: continue after the demo rows (never moved backwards).
------------------------------------------------------------------------------

INSERT INTO PLANT_SEQUENCES (NAME, LAST_VALUE, INCREMENT_BY) VALUES
 ('TORVA_PCP__SQ_PRODUCAO_AUTOMATICA', 903, 1),
 ('TORVA_PCP__SQ_LOTE_ENTRADA', 5001, 1),
 ('TORVA_PCP__SQ_NUMERO_CAIXA', 120, 1),
 ('TORVA_PCP__SQ_LOTE_SEPARACAO', 1, 1),
 ('TORVA_PCP__SQ_LOTE_ENTRADA_LOTE_ABATE', 0, 1)
ON CONFLICT (NAME) DO UPDATE SET LAST_VALUE = max(LAST_VALUE, excluded.LAST_VALUE);
