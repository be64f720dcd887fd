-- Objects of the plant server added after the first plants were made: run on every new
-- plant and on every plant an earlier version made, so each statement can run again.

-- An integer (a key, a count) padded or formatted as TO_CHAR writes a number, not as the
-- engine's own to_char(bigint) would.
CREATE OR REPLACE FUNCTION plant.to_char(valor bigint, modelo text) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT plant.to_char(valor::numeric, modelo)
$$;
CREATE OR REPLACE FUNCTION plant.to_char(valor bigint) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT plant.to_char(valor::numeric)
$$;

-- An integer column or parameter (bigint) of days added to a date: its own operators, as
-- for integer, or orafce's oracle.date operators would tie with plant's.
CREATE OR REPLACE FUNCTION plant.soma_dias(d timestamp, n bigint) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT d + n * interval '1 day'
$$;
CREATE OR REPLACE FUNCTION plant.subtrai_dias(d timestamp, n bigint) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT d - n * interval '1 day'
$$;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                    WHERE n.nspname = 'plant' AND o.oprname = '+' AND o.oprright = 'bigint'::regtype::oid) THEN
        CREATE OPERATOR plant.+ (LEFTARG = timestamp, RIGHTARG = bigint, FUNCTION = plant.soma_dias);
        CREATE OPERATOR plant.- (LEFTARG = timestamp, RIGHTARG = bigint, FUNCTION = plant.subtrai_dias);
    END IF;
END $$;

-- pkg_lote_separacao.trava_lote(product, day): the boxes of one product and day take turns
-- at their separation lot until their transaction ends; other products and days go on.
-- Product 0 is the whole day: the boxes that open a lot take turns at the day's lot numbers.
CREATE OR REPLACE FUNCTION torva_pcp.pkg_lote_separacao__trava_lote(p_produto numeric, p_dia timestamp)
RETURNS void LANGUAGE sql AS $$
    SELECT pg_advisory_xact_lock(hashtext('torva_pcp.lote_separacao'),
                                 hashtext(p_produto::text || '/' || CAST(p_dia AS pg_catalog.date)::text))
$$;

-- Stable weights only, and the indicator's overload message, per station and scale item.
ALTER TABLE torva_pcp.parametro_balanca ADD COLUMN IF NOT EXISTS somente_peso_estavel bigint,
    ADD COLUMN IF NOT EXISTS texto_sobrecarga character varying(30);
ALTER TABLE torva_pcp.parametro_balanca_item ADD COLUMN IF NOT EXISTS somente_peso_estavel bigint,
    ADD COLUMN IF NOT EXISTS texto_sobrecarga character varying(30);

-- pkg_layout_exp.gtin_peso_variavel(code): the variable-measure GTIN-14 (indicator 9) of a
-- trade item from its GTIN-13 or GTIN-14, with its check digit; null for anything else.
CREATE OR REPLACE FUNCTION torva_ven.pkg_layout_exp__gtin_peso_variavel(p_codigo text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    codigo text := btrim(p_codigo);
    base text;
    soma integer := 0;
BEGIN
    IF codigo IS NULL OR codigo !~ '^[0-9]{13,14}$' THEN
        RETURN NULL;
    END IF;
    base := '9' || substr(codigo, char_length(codigo) - 12, 12);
    FOR i IN 0 .. 12 LOOP
        soma := soma + CAST(substr(base, 13 - i, 1) AS integer) * CASE WHEN i % 2 = 0 THEN 3 ELSE 1 END;
    END LOOP;
    RETURN base || CAST((10 - soma % 10) % 10 AS text);
END $$;
