-- The plant's package routines on the server. OWNER.PACKAGE.ROUTINE is the function
-- owner.package__routine; a package's variables live in the session's settings
-- (plant.estado / plant.guarda), so each station's connection has its own.

-- SET ROLE TORVA_USER IDENTIFIED BY ...: the role the station asks for at log-on; its
-- password, when the plant set one, is kept as a digest only.
CREATE FUNCTION plant.set_role(papel text, senha text) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    esperado text := (SELECT value FROM plant.meta WHERE name = 'ROLE_PASSWORD_SHA256');
BEGIN
    IF upper(papel) <> 'TORVA_USER'
       OR (esperado IS NOT NULL AND encode(sha256(convert_to(coalesce(senha, ''), 'UTF8')), 'hex') <> esperado) THEN
        RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', upper(papel);
    END IF;
END $$;

CREATE FUNCTION torva.pkg_torva__get_empresa() RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT plant.estado('empresa', '1')::numeric
$$;
CREATE FUNCTION torva.pkg_torva__set_empresa(p_empresa numeric) RETURNS void LANGUAGE sql AS $$
    SELECT plant.guarda('empresa', p_empresa::text)
$$;
CREATE FUNCTION torva.set_nls_parameters() RETURNS void LANGUAGE sql AS $$
    SELECT plant.guarda('nls_numeric_characters', ',.');
    SELECT plant.guarda('nls_date_format', 'DD/MM/YYYY')
$$;

-- The wording the plant shows for a raw error: an application error's own text, else
-- the first known error whose pattern the text matches, else the text as it came.
CREATE FUNCTION torva.pkg_erro__mensagem_erro(p_erro text) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
    m text[];
    r record;
BEGIN
    m := regexp_match(p_erro, 'ORA-20\d{3}:\s*([^\n]*)');
    IF m IS NOT NULL AND btrim(m[1]) <> '' THEN
        RETURN btrim(m[1]);
    END IF;
    FOR r IN SELECT padrao, texto FROM plant.erro_conhecido ORDER BY ordem LOOP
        IF p_erro ~* r.padrao THEN
            RETURN r.texto;
        END IF;
    END LOOP;
    RETURN p_erro;
END $$;

CREATE FUNCTION torva_ven.pkg_layout_exp__setar_data_utilizacao(p_id numeric) RETURNS void LANGUAGE sql AS $$
    UPDATE torva_ven.layout_exp SET data_utilizacao = plant.sysdate() WHERE id_layout_exp = p_id
$$;

-- A text as hexadecimal UTF-16 code units, low byte first (a ZPL wide marker's form).
CREATE FUNCTION torva_ven.pkg_layout_exp__texto_unicode(p_texto text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    b bytea := convert_to(p_texto, 'UTF8');
    codigos text := '';
    c integer;
    cp integer;
BEGIN
    IF p_texto IS NULL THEN
        RETURN NULL;
    END IF;
    FOR i IN 1 .. char_length(p_texto) LOOP
        cp := ascii(substr(p_texto, i, 1));
        IF cp > 65535 THEN  -- a surrogate pair, as the workstation's UTF-16 holds it
            c := 55296 + ((cp - 65536) >> 10);
            codigos := codigos || lpad(to_hex(c & 255), 2, '0') || lpad(to_hex(c >> 8), 2, '0');
            cp := 56320 + ((cp - 65536) & 1023);
        END IF;
        codigos := codigos || lpad(to_hex(cp & 255), 2, '0') || lpad(to_hex(cp >> 8), 2, '0');
    END LOOP;
    RETURN upper(codigos);
END $$;

-- The accounting posting's inconsistencies wait in the session until written or forgotten.
CREATE FUNCTION torva_fis.pkg_inconsistencia_contabil__adiciona_inconsistencia(VARIADIC p_campos text[])
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    CREATE TEMP TABLE IF NOT EXISTS inconsistencia_pendente (ordem serial, campos text[]);
    INSERT INTO inconsistencia_pendente (campos) VALUES (p_campos);
END $$;
CREATE FUNCTION torva_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    CREATE TEMP TABLE IF NOT EXISTS inconsistencia_pendente (ordem serial, campos text[]);
    INSERT INTO torva_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT torva.pkg_torva__get_empresa(), plant.sysdate(), campos[1], campos[2], campos[3], campos[4]
      FROM inconsistencia_pendente ORDER BY ordem;
END $$;
CREATE FUNCTION torva_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    DROP TABLE IF EXISTS pg_temp.inconsistencia_pendente;
END $$;

CREATE FUNCTION torva_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca(p_id numeric, p_porta text)
RETURNS void LANGUAGE sql AS $$
    UPDATE torva_pcp.parametro_balanca_item SET porta = p_porta WHERE id_parametro_balanca_item = p_id
$$;

-- 1 when the order may be produced now: no shift, or the server's time of day in its shift.
CREATE FUNCTION torva_pcp.pkg_linha_producao__visualizaopturno(p_id_tabela_pcp numeric, p_id_linha_producao numeric, p_modo text)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
    inicio timestamp;
    fim timestamp;
    agora time := plant.sysdate()::time;
BEGIN
    SELECT t.hora_inicio, t.hora_fim INTO inicio, fim
      FROM torva_pcp.tabela_pcp p JOIN torva_pcp.turno t ON t.id_turno = p.id_turno
     WHERE p.id_tabela_pcp = p_id_tabela_pcp;
    IF inicio IS NULL OR fim IS NULL THEN
        RETURN 1;
    END IF;
    IF inicio::time <= fim::time THEN
        RETURN CASE WHEN agora >= inicio::time AND agora < fim::time THEN 1 ELSE 0 END;
    END IF;
    RETURN CASE WHEN agora >= inicio::time OR agora < fim::time THEN 1 ELSE 0 END;
END $$;

CREATE FUNCTION torva_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(p_id_tabela_pcp numeric)
RETURNS text LANGUAGE sql STABLE AS $$
    SELECT situacao FROM torva_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = p_id_tabela_pcp
     ORDER BY data_inicio DESC, id_historico_horas_tabela_pcp DESC LIMIT 1
$$;
CREATE FUNCTION torva_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(p_id_tabela_pcp numeric)
RETURNS text LANGUAGE sql STABLE AS $$
    SELECT CASE torva_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(p_id_tabela_pcp)
               WHEN 'A' THEN 'Iniciada' WHEN 'S' THEN 'Iniciada' WHEN 'F' THEN 'Finalizada'
               ELSE 'Não Iniciada' END
$$;

-- Gross weight of a box: net (or the product's nominal), packaging (the order's tare when
-- set) and the plastic packing of each piece.
CREATE FUNCTION torva_ven.peso_bruto_produto(p_sequencial numeric, p_liquido numeric, p_pecas numeric,
                                             p_caixas numeric, p_tara numeric)
RETURNS numeric LANGUAGE plpgsql STABLE AS $$
DECLARE
    liquido_produto numeric;
    peso_embalagem numeric;
    plastica numeric;
    caixas numeric := coalesce(p_caixas, 1);
BEGIN
    SELECT p.peso_liquido, e.peso,
           CASE WHEN e.utiliza_embalagem_plastica = 1 THEN e.peso_embalagem_plastica ELSE 0 END
      INTO liquido_produto, peso_embalagem, plastica
      FROM torva_ven.produto p LEFT JOIN torva_ven.embalagem e ON e.id_embalagem = p.id_embalagem
     WHERE p.sequencial_produto = p_sequencial;
    RETURN CASE WHEN coalesce(p_liquido, 0) <> 0 THEN p_liquido ELSE coalesce(liquido_produto, 0) END * caixas
         + CASE WHEN coalesce(p_tara, 0) <> 0 THEN p_tara ELSE coalesce(peso_embalagem, 0) END * caixas
         + coalesce(plastica, 0) * coalesce(p_pecas, 0);
END $$;

-- One movement of a box in its lot's current account; returns the movement's id.
CREATE FUNCTION torva_pcp.pkg_conta_corrente_lote__incluir(
    p_id_lote_entrada numeric, p_id_pallet numeric, p_id_ordem_venda numeric, p_id_carga numeric,
    p_id_nota_fiscal numeric, p_id_item_nota_fiscal numeric, p_sequencial_produto numeric,
    p_codigo_almoxarifado numeric, p_numero_caixa text, p_data_producao timestamp, p_peso numeric,
    p_id_lote_entrada_origem numeric, p_tipo_movimento numeric, p_especie_movimento text, p_observacao text,
    p_entrada_saida text, p_quantidade numeric)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
    novo numeric;
BEGIN
    IF p_id_lote_entrada IS NULL THEN
        RAISE EXCEPTION 'ORA-20001: Lote de entrada não informado';
    END IF;
    IF p_entrada_saida IS NULL OR p_entrada_saida NOT IN ('E', 'S') THEN
        RAISE EXCEPTION 'ORA-20002: Tipo de movimento inválido (E/S): %', coalesce(p_entrada_saida, '');
    END IF;
    IF NOT EXISTS (SELECT 1 FROM torva_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada) THEN
        RAISE EXCEPTION 'ORA-20003: Lote de entrada % não existe', p_id_lote_entrada;
    END IF;
    novo := nextval('torva_pcp.sq_conta_corrente_lote');
    INSERT INTO torva_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, id_pallet, id_ordem_venda,
        id_carga, id_nota_fiscal, id_item_nota_fiscal, sequencial_produto, codigo_almoxarifado, numero_caixa,
        data_producao, peso, id_lote_entrada_origem, tipo_movimento, especie_movimento, observacao, entrada_saida,
        quantidade, data_criacao, usuario_criacao)
    VALUES (novo, p_id_lote_entrada, p_id_pallet, p_id_ordem_venda, p_id_carga, p_id_nota_fiscal,
        p_id_item_nota_fiscal, p_sequencial_produto, p_codigo_almoxarifado, p_numero_caixa, p_data_producao, p_peso,
        p_id_lote_entrada_origem, p_tipo_movimento, p_especie_movimento, p_observacao, p_entrada_saida, p_quantidade,
        plant.sysdate(), upper(session_user::text));
    RETURN novo;
END $$;

-- pkg_lote_entrada's variables, read by the box record's delete trigger.
CREATE FUNCTION torva_pcp.pkg_lote_entrada__v_cancelando_impressao() RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT plant.estado('pkg_lote_entrada.v_cancelando_impressao', '0')::numeric
$$;
CREATE FUNCTION torva_pcp.pkg_lote_entrada__v_motivo_nao_impressao() RETURNS text LANGUAGE sql STABLE AS $$
    SELECT plant.estado('pkg_lote_entrada.v_motivo_nao_impressao')
$$;
CREATE FUNCTION torva_pcp.pkg_lote_entrada__set_v_cancelando_impressao(p_valor numeric) RETURNS void LANGUAGE sql AS $$
    SELECT plant.guarda('pkg_lote_entrada.v_cancelando_impressao', trunc(p_valor)::text)
$$;
CREATE FUNCTION torva_pcp.pkg_lote_entrada__set_v_motivo_nao_impressao(p_valor text) RETURNS void LANGUAGE sql AS $$
    SELECT plant.guarda('pkg_lote_entrada.v_motivo_nao_impressao', p_valor)
$$;

-- The record of box records deleted while their label job is being undone.
CREATE FUNCTION torva_pcp.lote_entrada_nao_impresso_trg() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF torva_pcp.pkg_lote_entrada__v_cancelando_impressao() = 1 THEN
        INSERT INTO torva_pcp.lote_entrada_nao_impresso
            (id_lote_entrada, numero_caixa, sequencial_produto, peso, id_linha_producao, nome_terminal, motivo,
             data_criacao, usuario_criacao)
        VALUES (OLD.id_lote_entrada, OLD.numero_caixa, OLD.sequencial_produto, OLD.peso, OLD.id_linha_producao,
                OLD.nome_terminal, torva_pcp.pkg_lote_entrada__v_motivo_nao_impressao(), plant.sysdate(),
                upper(session_user::text));
    END IF;
    RETURN OLD;
END $$;
CREATE TRIGGER lote_entrada_nao_impresso_trg BEFORE DELETE ON torva_pcp.lote_entrada
    FOR EACH ROW EXECUTE FUNCTION torva_pcp.lote_entrada_nao_impresso_trg();
