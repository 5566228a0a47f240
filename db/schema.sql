-- Quendal database: one schema for SQLite and PostgreSQL.
-- Types are kept portable; the only difference is BLOB, which PostgreSQL spells BYTEA.
-- Text in CHAR(n) columns is stored without trailing blanks.

-- Companies, with the logo printed on reports.
CREATE TABLE GN_EMPRE (
    COD_EMPR SMALLINT NOT NULL,
    NOM_EMPR VARCHAR(80) NOT NULL,
    NIT_EMPR VARCHAR(20) NOT NULL,
    BMP_REPO BLOB,
    PRIMARY KEY (COD_EMPR)
);

-- Job applicants of each company; COD_EMPL is the applicant's identification number.
CREATE TABLE RL_EMPLE (
    COD_EMPR SMALLINT NOT NULL,
    COD_EMPL DOUBLE PRECISION NOT NULL,
    NOM_EMPL VARCHAR(40) NOT NULL,
    APE_EMPL VARCHAR(40) NOT NULL,
    PRIMARY KEY (COD_EMPR, COD_EMPL)
);

-- Garments handed out by each company.
CREATE TABLE BI_PREND (
    COD_EMPR SMALLINT NOT NULL,
    COD_PREN DOUBLE PRECISION NOT NULL,
    NOM_PREN CHAR(40) NOT NULL,
    MAT_PREN VARCHAR(40),
    PRIMARY KEY (COD_EMPR, COD_PREN)
);

-- The sizes in which each garment exists.
CREATE TABLE BI_PRTAL (
    COD_EMPR SMALLINT NOT NULL,
    COD_PREN DOUBLE PRECISION NOT NULL,
    COD_TALL CHAR(3) NOT NULL,
    DES_TALL VARCHAR(100),
    PRIMARY KEY (COD_EMPR, COD_PREN, COD_TALL),
    FOREIGN KEY (COD_EMPR, COD_PREN) REFERENCES BI_PREND (COD_EMPR, COD_PREN)
);

-- The size each applicant wears of each garment: one row per company, applicant and garment.
CREATE TABLE RL_EMTAL (
    ACT_USUA CHAR(8),
    ACT_HORA TIMESTAMP,
    ACT_ESTA CHAR(1),
    COD_EMPR SMALLINT NOT NULL,
    COD_EMPL DOUBLE PRECISION NOT NULL,
    COD_PREN DOUBLE PRECISION NOT NULL,
    COD_TALL CHAR(3),
    CAS_CONT INTEGER,
    PRIMARY KEY (COD_EMPR, COD_EMPL, COD_PREN),
    FOREIGN KEY (COD_EMPR, COD_EMPL) REFERENCES RL_EMPLE (COD_EMPR, COD_EMPL),
    FOREIGN KEY (COD_EMPR, COD_PREN) REFERENCES BI_PREND (COD_EMPR, COD_PREN),
    FOREIGN KEY (COD_EMPR, COD_PREN, COD_TALL) REFERENCES BI_PRTAL (COD_EMPR, COD_PREN, COD_TALL)
);
CREATE INDEX RL_EMTAL_PRTAL ON RL_EMTAL (COD_EMPR, COD_PREN, COD_TALL);

-- Employees of each company.
CREATE TABLE BI_EMPLE (
    COD_EMPR SMALLINT NOT NULL,
    COD_EMPL DOUBLE PRECISION NOT NULL,
    NOM_EMPL VARCHAR(40) NOT NULL,
    APE_EMPL VARCHAR(40) NOT NULL,
    CAR_EMPL VARCHAR(60),
    SAL_EMPL DOUBLE PRECISION,
    FEC_INGR TIMESTAMP,
    TEL_EMPL VARCHAR(20),
    EMA_EMPL VARCHAR(80),
    PRIMARY KEY (COD_EMPR, COD_EMPL)
);

-- Employment contracts; an employee may hold several.
CREATE TABLE NM_CONTR (
    COD_EMPR SMALLINT NOT NULL,
    NUM_CONT INTEGER NOT NULL,
    COD_EMPL DOUBLE PRECISION NOT NULL,
    TIP_CONT VARCHAR(30),
    FEC_INIC TIMESTAMP,
    FEC_FINA TIMESTAMP,
    PRIMARY KEY (COD_EMPR, NUM_CONT),
    FOREIGN KEY (COD_EMPR, COD_EMPL) REFERENCES BI_EMPLE (COD_EMPR, COD_EMPL)
);
CREATE INDEX NM_CONTR_EMPLE ON NM_CONTR (COD_EMPR, COD_EMPL);

-- Where each installed program lives, and the table it maintains.
CREATE TABLE GN_PROGR (
    NOM_PROG VARCHAR(20) NOT NULL,
    PAT_PROG VARCHAR(255) NOT NULL,
    DES_PROG VARCHAR(100),
    TAB_PROG VARCHAR(30),
    PRIMARY KEY (NOM_PROG)
);

-- A user's notes on a form.
CREATE TABLE GN_NOTAS (
    FORMA VARCHAR(40) NOT NULL,
    COD_USUA VARCHAR(20) NOT NULL,
    TEXTO TEXT,
    ACT_HORA TIMESTAMP,
    PRIMARY KEY (FORMA, COD_USUA)
);

-- Users who sign on through the application-server daemon. HASH is the argon2id string of the
-- password as libsodium writes it; the password itself is never stored. TIP_USUA is the user
-- type the host receives at sign-on.
CREATE TABLE GN_USUAR (
    COD_USUA VARCHAR(8) NOT NULL,
    HASH VARCHAR(128) NOT NULL,
    TIP_USUA CHAR(1) NOT NULL,
    PRIMARY KEY (COD_USUA)
);

-- The companies each user may sign on to.
CREATE TABLE GN_USEMP (
    COD_USUA VARCHAR(8) NOT NULL,
    COD_EMPR SMALLINT NOT NULL,
    PRIMARY KEY (COD_USUA, COD_EMPR),
    FOREIGN KEY (COD_USUA) REFERENCES GN_USUAR (COD_USUA),
    FOREIGN KEY (COD_EMPR) REFERENCES GN_EMPRE (COD_EMPR)
);

-- Every change the server applies, one row per changed column, written in the same transaction
-- as the change. HIS_LLAV holds the row's key values as text, HIS_OPER is I (insert), U (update)
-- or D (delete), COD_USUA the signed-on user and HIS_HORA the server's time. Client statements
-- never reach this table; the server reads it for the user's own companies only.
CREATE TABLE GN_HISTO (
    HIS_NUME INTEGER PRIMARY KEY,
    HIS_TABL VARCHAR(30) NOT NULL,
    HIS_LLAV VARCHAR(200) NOT NULL,
    COD_EMPR SMALLINT NOT NULL,
    COD_USUA VARCHAR(20) NOT NULL,
    HIS_HORA TIMESTAMP NOT NULL,
    HIS_OPER CHAR(1) NOT NULL,
    HIS_COLU VARCHAR(30) NOT NULL,
    HIS_ANTE VARCHAR(4000),
    HIS_NUEV VARCHAR(4000)
);
CREATE INDEX GN_HISTO_LLAV ON GN_HISTO (HIS_TABL, HIS_LLAV);

-- The versions of this schema the database has held, one row each; the highest is the current
-- one. A new database starts at the program's version and quendal-appserver upgrade adds each
-- later one in the transaction that brings the tables to it.
CREATE TABLE GN_VERSI (
    NUM_VERS SMALLINT NOT NULL,
    FEC_VERS TIMESTAMP NOT NULL,
    PRIMARY KEY (NUM_VERS)
);
