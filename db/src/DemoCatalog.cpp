/*
 * Holds the fixed word lists for demo data and formats tax numbers with their check digit. The
 * lists are compile-time arrays with static lifetime, and the accessors return views of them, so
 * callers may keep a span without copying or freeing anything. Lengths are deduced from the
 * entries, so adding one needs no other change here. A caller that picks entries by position gets
 * different ones when a list is reordered.
 */
#include "DemoCatalog.h"

#include <array>

namespace db::catalog {
namespace {

constexpr std::array shirtSizes{
    Size{"S", "TALLA S - PEQUEÑA"},
    Size{"M", "TALLA M - MEDIANA"},
    Size{"L", "TALLA L - GRANDE"},
    Size{"XL", "TALLA XL - EXTRA GRANDE"},
};
constexpr std::array trouserSizes{
    Size{"28", "TALLA 28 - CINTURA 71 CM"}, Size{"30", "TALLA 30 - CINTURA 76 CM"},
    Size{"32", "TALLA 32 - CINTURA 81 CM"}, Size{"34", "TALLA 34 - CINTURA 86 CM"},
    Size{"36", "TALLA 36 - CINTURA 91 CM"}, Size{"38", "TALLA 38 - CINTURA 97 CM"},
};
// Codes 36 and 38 are also trouser sizes with another description, so a size code identifies a
// size only together with its garment.
constexpr std::array bootSizes{
    Size{"36", "NUMERO 36"}, Size{"37", "NUMERO 37"}, Size{"38", "NUMERO 38"},
    Size{"39", "NUMERO 39"}, Size{"40", "NUMERO 40"}, Size{"41", "NUMERO 41"},
    Size{"42", "NUMERO 42"}, Size{"43", "NUMERO 43"}, Size{"44", "NUMERO 44"},
};
constexpr std::array overallSizes{
    Size{"S", "TALLA S - PEQUEÑA"},         Size{"M", "TALLA M - MEDIANA"},
    Size{"L", "TALLA L - GRANDE"},          Size{"XL", "TALLA XL - EXTRA GRANDE"},
    Size{"XXL", "TALLA XXL - DOBLE EXTRA"},
};
// S, M and L reuse the shirt codes, but their descriptions speak of the hand.
constexpr std::array gloveSizes{
    Size{"S", "TALLA S - MANO PEQUEÑA"},
    Size{"M", "TALLA M - MANO MEDIANA"},
    Size{"L", "TALLA L - MANO GRANDE"},
};

// Each garment refers to one of the size lists above, which have from 3 to 9 entries. The shirt
// and the jacket share shirtSizes, so an edit there changes both. The numbers are written out and
// do not follow from the position; they must stay unique to tell garments apart.
constexpr std::array garmentList{
    Garment{1, "CAMISA", "ALGODON OXFORD", shirtSizes},
    Garment{2, "PANTALON", "DRIL INDUSTRIAL", trouserSizes},
    Garment{3, "BOTAS", "CUERO CON PUNTERA DE ACERO", bootSizes},
    Garment{4, "OVEROL", "DRIL ANTIFLUIDO", overallSizes},
    Garment{5, "CHAQUETA", "POLIESTER IMPERMEABLE", shirtSizes},
    Garment{6, "GUANTES", "CARNAZA", gloveSizes},
};

constexpr std::array companies{
    "CONFECCIONES ANDINAS S.A.S.",
    "TEXTILES DEL VALLE LTDA.",
    "INDUSTRIAS METALICAS DEL CARIBE S.A.",
    "SERVICIOS PETROLEROS DEL LLANO S.A.S.",
    "AGROINDUSTRIAL SANTA ROSA S.A.",
    "TRANSPORTES LA SABANA LTDA.",
    "CONSTRUCTORA PIEDRA BLANCA S.A.S.",
    "ALIMENTOS LA MONTAÑA S.A.",
    "MINERA CERRO AZUL S.A.S.",
    "LOGISTICA PUERTO NUEVO LTDA.",
};

// 40 first names, which with the 40 surnames below allow 1600 pairs of one each. Some entries
// carry accents, which take more than one byte in UTF-8, so byte length and character count
// differ.
constexpr std::array names{
    "JUAN",      "CARLOS",    "ANDRES",    "LUIS",     "JORGE",    "JOSE",     "MIGUEL", "DIEGO",
    "ALEJANDRO", "SEBASTIAN", "CAMILO",    "FELIPE",   "DAVID",    "SANTIAGO", "OSCAR",  "JAIME",
    "MARIA",     "ANA",       "LUISA",     "CAROLINA", "PAULA",    "ANDREA",   "DIANA",  "SANDRA",
    "CLAUDIA",   "NATALIA",   "VALENTINA", "CATALINA", "FERNANDA", "GLORIA",   "MARTHA", "PATRICIA",
    "LORENA",    "JULIANA",   "ÁNGELA",    "MÓNICA",   "RAÚL",     "HÉCTOR",   "IVÁN",   "NICOLÁS",
};

constexpr std::array familyNames{
    "GOMEZ",   "RODRIGUEZ", "GONZALEZ", "MARTINEZ", "GARCIA",   "LOPEZ",     "HERNANDEZ", "SANCHEZ",
    "RAMIREZ", "PEREZ",     "TORRES",   "DIAZ",     "MUÑOZ",    "ROJAS",     "MORENO",    "JIMENEZ",
    "VARGAS",  "CASTRO",    "ORTIZ",    "RESTREPO", "CARDONA",  "OSORIO",    "VALENCIA",  "OSPINA",
    "CASTAÑO", "ZAPATA",    "GIRALDO",  "ARANGO",   "QUINTERO", "MEJIA",     "PEÑA",      "NUÑEZ",
    "SALAZAR", "BETANCUR",  "ACEVEDO",  "CÁRDENAS", "BELTRÁN",  "GUTIÉRREZ", "SUÁREZ",    "ÁLVAREZ",
};

constexpr std::array jobs{
    "OPERARIO DE PRODUCCION", "AUXILIAR ADMINISTRATIVO",  "CONDUCTOR",    "SOLDADOR",
    "ANALISTA DE NOMINA",     "JEFE DE BODEGA",           "ELECTRICISTA", "SUPERVISOR DE PLANTA",
    "AUXILIAR CONTABLE",      "TECNICO DE MANTENIMIENTO",
};

constexpr std::array contracts{"TERMINO FIJO", "TERMINO INDEFINIDO", "OBRA O LABOR"};

constexpr std::array users{"ADMIN", "JPEREZ", "MGOMEZ", "LTORRES", "CRAMIREZ", "QUENDAL"};

} // namespace

std::span<const Garment> garments() {
    return garmentList;
}
std::span<const char* const> companyNames() {
    return companies;
}
std::span<const char* const> firstNames() {
    return names;
}
std::span<const char* const> surnames() {
    return familyNames;
}
std::span<const char* const> jobTitles() {
    return jobs;
}
std::span<const char* const> contractTypes() {
    return contracts;
}
std::span<const char* const> userCodes() {
    return users;
}

// Returns the number grouped with dots and followed by its check digit. For 900123456 the sum from
// the right is 6*3 + 5*7 + 4*13 + 3*17 + 2*19 + 1*23 + 0 + 0 + 9*41 = 586; 586 % 11 = 3 and 11 - 3
// = 8, which gives 900.123.456-8.
QString nit(quint32 base) {
    // Check digit of the tax authority: weighted sum of the digits from the right, modulo 11.
    constexpr std::array weights{3, 7, 13, 17, 19, 23, 29, 37, 41, 43, 47, 53, 59, 67, 71};
    const QString digits = QString::number(base);
    int sum = 0;
    // A quint32 has at most 10 digits, so the index stays within the 15 weights.
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digits.at(digits.size() - 1 - i).digitValue() * weights[size_t(i)];
    const int rest = sum % 11;
    // Remainders 0 and 1 are used as they are, since subtracting them from 11 would give 11 or 10,
    // which are not single digits.
    const int check = rest > 1 ? 11 - rest : rest;
    // The groups are cut from the left, so a ten-digit number ends in a group of four.
    return QStringLiteral("%1.%2.%3-%4")
        .arg(digits.left(3), digits.mid(3, 3), digits.mid(6))
        .arg(check);
}

} // namespace db::catalog
