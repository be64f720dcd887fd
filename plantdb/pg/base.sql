-- The plant server's own plumbing, made before the plant's tables: the Oracle functions
-- from orafce, the plant's schemas, its bookkeeping, SYSDATE and
-- the Oracle forms that orafce lacks for plain timestamps.
--
-- Sessions resolve names through plant, then oracle (orafce), then pg_catalog: a function
-- or operator here wins over the engine's own of the same argument types (timestamp -
-- timestamp is a number of days, as on Oracle; the engine's interval is OPERATOR(pg_catalog.-)).

CREATE EXTENSION IF NOT EXISTS orafce;

CREATE SCHEMA IF NOT EXISTS plant;
CREATE SCHEMA IF NOT EXISTS torva;
CREATE SCHEMA IF NOT EXISTS torva_fis;
CREATE SCHEMA IF NOT EXISTS torva_mat;
CREATE SCHEMA IF NOT EXISTS torva_ven;
CREATE SCHEMA IF NOT EXISTS torva_pec;
CREATE SCHEMA IF NOT EXISTS torva_pcp;

CREATE TABLE plant.meta (name text PRIMARY KEY, value text);
INSERT INTO plant.meta (name, value) VALUES ('SCHEMA_VERSION', '1');

-- SYSDATE is the server's own clock. The plants that tests and benchmarks make put a
-- clock of their own in its place; a plant in use has nothing that moves its time.
CREATE FUNCTION plant.sysdate() RETURNS timestamp LANGUAGE sql VOLATILE AS $$
    SELECT clock_timestamp()::timestamp
$$;

-- Session state (package variables, NLS, company) in the session's own settings.
CREATE FUNCTION plant.estado(nome text, padrao text DEFAULT NULL) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT coalesce(nullif(current_setting('torva.' || nome, true), ''), padrao)
$$;
CREATE FUNCTION plant.guarda(nome text, valor text) RETURNS void LANGUAGE sql AS $$
    SELECT set_config('torva.' || nome, coalesce(valor, ''), false)
$$;

-- Oracle date arithmetic on timestamps: + and - a number of days, a difference in days.
CREATE FUNCTION plant.soma_dias(d timestamp, n numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT d + n * interval '1 day'
$$;
CREATE FUNCTION plant.subtrai_dias(d timestamp, n numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT d - n * interval '1 day'
$$;
CREATE FUNCTION plant.dias_entre(a timestamp, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
    SELECT (extract(epoch FROM a) - extract(epoch FROM b)) / 86400
$$;
CREATE OPERATOR plant.+ (LEFTARG = timestamp, RIGHTARG = numeric, FUNCTION = plant.soma_dias);
CREATE OPERATOR plant.- (LEFTARG = timestamp, RIGHTARG = numeric, FUNCTION = plant.subtrai_dias);
CREATE OPERATOR plant.- (LEFTARG = timestamp, RIGHTARG = timestamp, FUNCTION = plant.dias_entre);
-- A whole number of days needs its own: orafce's oracle.date operators would tie with the above.
CREATE FUNCTION plant.soma_dias(d timestamp, n integer) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT d + n * interval '1 day'
$$;
CREATE FUNCTION plant.subtrai_dias(d timestamp, n integer) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT d - n * interval '1 day'
$$;
CREATE OPERATOR plant.+ (LEFTARG = timestamp, RIGHTARG = integer, FUNCTION = plant.soma_dias);
CREATE OPERATOR plant.- (LEFTARG = timestamp, RIGHTARG = integer, FUNCTION = plant.subtrai_dias);

-- A number joined to text reads as Oracle writes it, without the trailing zeros of its
-- scale (20.35, not the 20.350 a rounding leaves). Whole numbers get their own, so that
-- no join of text and a number is left between these and the engine's own.
CREATE FUNCTION plant.junta(a text, b numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT a || trim_scale(b)::text
$$;
CREATE FUNCTION plant.junta(a numeric, b text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT trim_scale(a)::text || b
$$;
CREATE FUNCTION plant.junta(a text, b bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT a || b::text $$;
CREATE FUNCTION plant.junta(a bigint, b text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT a::text || b $$;
CREATE FUNCTION plant.junta(a text, b integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT a || b::text $$;
CREATE FUNCTION plant.junta(a integer, b text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT a::text || b $$;
CREATE OPERATOR plant.|| (LEFTARG = text, RIGHTARG = numeric, FUNCTION = plant.junta);
CREATE OPERATOR plant.|| (LEFTARG = numeric, RIGHTARG = text, FUNCTION = plant.junta);
CREATE OPERATOR plant.|| (LEFTARG = text, RIGHTARG = bigint, FUNCTION = plant.junta);
CREATE OPERATOR plant.|| (LEFTARG = bigint, RIGHTARG = text, FUNCTION = plant.junta);
CREATE OPERATOR plant.|| (LEFTARG = text, RIGHTARG = integer, FUNCTION = plant.junta);
CREATE OPERATOR plant.|| (LEFTARG = integer, RIGHTARG = text, FUNCTION = plant.junta);

-- TRUNC of a date stays a date (orafce's answers a timestamp with time zone).
CREATE FUNCTION plant.trunc(d timestamp, modelo text DEFAULT 'DD') RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT date_trunc(CASE upper(modelo)
                          WHEN 'MM' THEN 'month' WHEN 'MON' THEN 'month' WHEN 'MONTH' THEN 'month'
                          WHEN 'YYYY' THEN 'year' WHEN 'YEAR' THEN 'year' WHEN 'YY' THEN 'year'
                          WHEN 'HH' THEN 'hour' WHEN 'HH24' THEN 'hour' WHEN 'MI' THEN 'minute'
                          ELSE 'day' END, d)
$$;

-- TO_CHAR of a number with the session's (or the given) NLS_NUMERIC_CHARACTERS: the
-- engine writes D and G as '.' and ','; they become the plant's decimal and group.
CREATE FUNCTION plant.caracteres_numericos(nls text) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
    m text[];
BEGIN
    IF nls IS NULL THEN
        RETURN plant.estado('nls_numeric_characters', ',.');
    END IF;
    m := regexp_match(nls, '^\s*NLS_NUMERIC_CHARACTERS\s*=\s*''(.)(.)''\s*$', 'i');
    IF m IS NULL OR m[1] = m[2] THEN
        RAISE EXCEPTION 'ORA-12702: invalid NLS parameter string used in SQL function';
    END IF;
    RETURN m[1] || m[2];
END $$;
CREATE FUNCTION plant.to_char(valor numeric, modelo text, nls text DEFAULT NULL) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
    chars text := plant.caracteres_numericos(nls);
    texto text;
BEGIN
    IF valor IS NULL OR modelo IS NULL OR modelo = '' THEN
        RETURN NULL;
    END IF;
    texto := pg_catalog.to_char(valor, modelo);
    IF modelo ~* '[DG]' THEN
        texto := translate(texto, '.,', chars);
    END IF;
    -- A number too wide for its model is all #, the sign's place included.
    IF position('#' IN texto) > 0 THEN
        texto := repeat('#', length(texto));
    END IF;
    RETURN texto;
END $$;
CREATE FUNCTION plant.to_char(valor integer, modelo text) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT plant.to_char(valor::numeric, modelo)
$$;
-- Without a model: the shortest text, no leading zero before the decimal (0,5 is ",5").
CREATE FUNCTION plant.to_char(valor numeric) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT translate(regexp_replace(trim_scale(valor)::text, '^(-?)0\.', '\1.'), '.', left(plant.caracteres_numericos(NULL), 1))
$$;
CREATE FUNCTION plant.to_number(texto text) RETURNS numeric LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN translate(btrim(texto), left(plant.caracteres_numericos(NULL), 1), '.')::numeric;
EXCEPTION WHEN invalid_text_representation THEN
    RAISE EXCEPTION 'ORA-01722: invalid number';
END $$;

-- Padding and trimming as on Oracle, where '' is Null: what pads or trims to nothing is
-- Null, and a number is padded as TO_CHAR writes it. TRIM(x) reaches plant.trim through
-- the translator: the engine's TRIM syntax calls its own btrim.
CREATE FUNCTION plant.rpad(s text, n integer, enchimento text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT NULLIF(pg_catalog.rpad(NULLIF(s, ''), n, NULLIF(enchimento, '')), '')
$$;
CREATE FUNCTION plant.rpad(s text, n integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT plant.rpad(s, n, ' ') $$;
CREATE FUNCTION plant.rpad(s numeric, n integer, enchimento text) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT plant.rpad(plant.to_char(s), n, enchimento)
$$;
CREATE FUNCTION plant.rpad(s numeric, n integer) RETURNS text LANGUAGE sql STABLE AS $$ SELECT plant.rpad(s, n, ' ') $$;
CREATE FUNCTION plant.lpad(s text, n integer, enchimento text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT NULLIF(pg_catalog.lpad(NULLIF(s, ''), n, NULLIF(enchimento, '')), '')
$$;
CREATE FUNCTION plant.lpad(s text, n integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT plant.lpad(s, n, ' ') $$;
CREATE FUNCTION plant.lpad(s numeric, n integer, enchimento text) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT plant.lpad(plant.to_char(s), n, enchimento)
$$;
CREATE FUNCTION plant.lpad(s numeric, n integer) RETURNS text LANGUAGE sql STABLE AS $$ SELECT plant.lpad(s, n, ' ') $$;
CREATE FUNCTION plant.trim(s text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(pg_catalog.btrim(s, ' '), '') $$;
CREATE FUNCTION plant.trim(s numeric) RETURNS text LANGUAGE sql STABLE AS $$ SELECT plant.trim(plant.to_char(s)) $$;
-- Not Oracle's: the engine's two-argument form, as the embedded plant keeps it too.
CREATE FUNCTION plant.trim(s text, conjunto text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.btrim(s, conjunto)
$$;

-- TO_CHAR of a date in the plant's date language (Brazilian Portuguese): month and day
-- names go into the model as quoted text, in the case its letters ask for.
CREATE FUNCTION plant.nome_no_caso(nome text, token text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN substr(token, 2, 1) ~ '[A-Z]' THEN upper(nome)
                WHEN substr(token, 1, 1) ~ '[A-Z]' THEN upper(left(nome, 1)) || lower(substr(nome, 2))
                ELSE lower(nome) END
$$;
CREATE FUNCTION plant.to_char(d timestamp, modelo text) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
    meses text[] := ARRAY['JANEIRO', 'FEVEREIRO', 'MARÇO', 'ABRIL', 'MAIO', 'JUNHO', 'JULHO', 'AGOSTO', 'SETEMBRO',
                          'OUTUBRO', 'NOVEMBRO', 'DEZEMBRO'];
    dias text[] := ARRAY['DOMINGO', 'SEGUNDA-FEIRA', 'TERÇA-FEIRA', 'QUARTA-FEIRA', 'QUINTA-FEIRA', 'SEXTA-FEIRA',
                         'SÁBADO'];
    cheio boolean := modelo ~* 'FM';
    mes text := meses[extract(month FROM d)::int];
    dia text := dias[extract(dow FROM d)::int + 1];
    saida text := '';
    resto text := modelo;
    m text[];
BEGIN
    IF d IS NULL OR modelo IS NULL OR modelo = '' THEN
        RETURN NULL;
    END IF;
    LOOP
        m := regexp_match(resto, '^(.*?)(MONTH|MON|DAY|DY|"[^"]*")(.*)$', 'i');
        EXIT WHEN m IS NULL;
        saida := saida || m[1];
        IF left(m[2], 1) = '"' THEN
            saida := saida || m[2];
        ELSIF upper(m[2]) = 'MONTH' THEN
            saida := saida || '"' || plant.nome_no_caso(CASE WHEN cheio THEN mes ELSE rpad(mes, 9) END, m[2]) || '"';
        ELSIF upper(m[2]) = 'MON' THEN
            saida := saida || '"' || plant.nome_no_caso(left(mes, 3), m[2]) || '"';
        ELSIF upper(m[2]) = 'DAY' THEN
            saida := saida || '"' || plant.nome_no_caso(CASE WHEN cheio THEN dia ELSE rpad(dia, 13) END, m[2]) || '"';
        ELSE
            saida := saida || '"' || plant.nome_no_caso(left(dia, 3), m[2]) || '"';
        END IF;
        resto := m[3];
    END LOOP;
    RETURN pg_catalog.to_char(d, saida || resto);
END $$;

-- seq.NEXTVAL of a sequence that does not exist fails as on Oracle.
CREATE FUNCTION plant.nextval(sequencia text) RETURNS bigint LANGUAGE plpgsql AS $$
BEGIN
    IF to_regclass(sequencia) IS NULL THEN
        RAISE EXCEPTION 'ORA-02289: sequence does not exist';
    END IF;
    RETURN pg_catalog.nextval(sequencia::regclass);
END $$;

-- Oracle's USER: the session's login, upper case, as the plant's user rows are keyed.
CREATE FUNCTION plant.usuario() RETURNS text LANGUAGE sql STABLE AS $$
    SELECT upper(session_user::text)
$$;

-- Rows written with their own ids (the demo's) leave the identities behind them.
CREATE FUNCTION plant.acerta_identidades() RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    c record;
BEGIN
    FOR c IN SELECT table_schema, table_name, column_name FROM information_schema.columns
              WHERE is_identity = 'YES' AND table_schema LIKE 'torva%' LOOP
        EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), coalesce(max(%I), 0) + 1, false) FROM %I.%I',
                       c.table_schema || '.' || c.table_name, c.column_name, c.column_name, c.table_schema, c.table_name);
    END LOOP;
END $$;

-- The error wording list, filled from the station's own table when the plant is made.
CREATE TABLE plant.erro_conhecido (ordem integer PRIMARY KEY, padrao text NOT NULL, texto text NOT NULL);
