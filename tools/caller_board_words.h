// The words the caller board is made of: names in the order of how common they are, the
// towns of one board's region and a few far away, handles and passwords as callers chose them.
#pragma once

namespace callerboard {

// Position alone carries the rank, James first and Blake last, so sorting the list or putting a
// new name at the front changes what the order says. Near spellings are entries of their own:
// Jeffery beside Jeffrey, Mathew beside Matthew, Micheal beside Michael, and Nicknames has no pair
// for these variants. No null closes the array, so its length has to come from its type, as with
// std::size. With inline, the sources that include this header share one array; a plain const one
// would be separate in each of them.
inline const char* const MaleNames[] = {
    "James",     "John",        "Robert",   "Michael",  "William",   "David",     "Richard",  "Charles",   "Joseph",
    "Thomas",    "Christopher", "Daniel",   "Paul",     "Mark",      "Donald",    "George",   "Kenneth",   "Steven",
    "Edward",    "Brian",       "Ronald",   "Anthony",  "Kevin",     "Jason",     "Matthew",  "Gary",      "Timothy",
    "Jose",      "Larry",       "Jeffrey",  "Frank",    "Scott",     "Eric",      "Stephen",  "Andrew",    "Raymond",
    "Gregory",   "Joshua",      "Jerry",    "Dennis",   "Walter",    "Patrick",   "Peter",    "Harold",    "Douglas",
    "Henry",     "Carl",        "Arthur",   "Ryan",     "Roger",     "Joe",       "Juan",     "Jack",      "Albert",
    "Jonathan",  "Justin",      "Terry",    "Gerald",   "Keith",     "Samuel",    "Willie",   "Ralph",     "Lawrence",
    "Nicholas",  "Roy",         "Benjamin", "Bruce",    "Brandon",   "Adam",      "Harry",    "Fred",      "Wayne",
    "Billy",     "Steve",       "Louis",    "Jeremy",   "Aaron",     "Randy",     "Howard",   "Eugene",    "Carlos",
    "Russell",   "Bobby",       "Victor",   "Martin",   "Ernest",    "Phillip",   "Todd",     "Jesse",     "Craig",
    "Alan",      "Shawn",       "Clarence", "Sean",     "Philip",    "Chris",     "Johnny",   "Earl",      "Jimmy",
    "Antonio",   "Danny",       "Bryan",    "Tony",     "Luis",      "Mike",      "Stanley",  "Leonard",   "Nathan",
    "Dale",      "Manuel",      "Rodney",   "Curtis",   "Norman",    "Allen",     "Marvin",   "Vincent",   "Glenn",
    "Jeffery",   "Travis",      "Jeff",     "Chad",     "Jacob",     "Lee",       "Melvin",   "Alfred",    "Kyle",
    "Francis",   "Bradley",     "Jesus",    "Herbert",  "Frederick", "Ray",       "Joel",     "Edwin",     "Don",
    "Eddie",     "Ricky",       "Troy",     "Randall",  "Barry",     "Alexander", "Bernard",  "Mario",     "Leroy",
    "Francisco", "Marcus",      "Micheal",  "Theodore", "Clifford",  "Miguel",    "Oscar",    "Jay",       "Jim",
    "Tom",       "Calvin",      "Alex",     "Jon",      "Ronnie",    "Bill",      "Lloyd",    "Tommy",     "Leon",
    "Derek",     "Warren",      "Darrell",  "Jerome",   "Floyd",     "Leo",       "Alvin",    "Tim",       "Wesley",
    "Gordon",    "Dean",        "Greg",     "Jorge",    "Dustin",    "Pedro",     "Derrick",  "Dan",       "Lewis",
    "Zachary",   "Corey",       "Herman",   "Maurice",  "Vernon",    "Roberto",   "Clyde",    "Glen",      "Hector",
    "Shane",     "Ricardo",     "Sam",      "Rick",     "Lester",    "Brent",     "Ramon",    "Charlie",   "Tyler",
    "Gilbert",   "Gene",        "Marc",     "Reginald", "Ruben",     "Brett",     "Angel",    "Nathaniel", "Rafael",
    "Leslie",    "Edgar",       "Milton",   "Raul",     "Ben",       "Chester",   "Cecil",    "Duane",     "Franklin",
    "Andre",     "Elmer",       "Brad",     "Gabriel",  "Ron",       "Mitchell",  "Roland",   "Arnold",    "Harvey",
    "Jared",     "Adrian",      "Karl",     "Cory",     "Claude",    "Erik",      "Darryl",   "Jamie",     "Neil",
    "Jessie",    "Christian",   "Javier",   "Fernando", "Clinton",   "Ted",       "Mathew",   "Tyrone",    "Darren",
    "Lonnie",    "Lance",       "Cody",     "Julio",    "Kelly",     "Kurt",      "Allan",    "Nelson",    "Guy",
    "Clayton",   "Hugh",        "Max",      "Dwayne",   "Dwight",    "Armando",   "Felix",    "Jimmie",    "Everett",
    "Jordan",    "Ian",         "Wallace",  "Ken",      "Bob",       "Jaime",     "Casey",    "Alfredo",   "Alberto",
    "Dave",      "Ivan",        "Johnnie",  "Sidney",   "Byron",     "Julian",    "Isaac",    "Morris",    "Clifton",
    "Willard",   "Daryl",       "Ross",     "Virgil",   "Andy",      "Marshall",  "Salvador", "Perry",     "Kirk",
    "Sergio",    "Marion",      "Tracy",    "Seth",     "Kent",      "Terrance",  "Rene",     "Eduardo",   "Terrence",
    "Enrique",   "Freddie",     "Wade",     "Austin",   "Stuart",    "Fredrick",  "Arturo",   "Alejandro", "Jackie",
    "Joey",      "Nick",        "Luther",   "Wendell",  "Jeremiah",  "Evan",      "Julius",   "Dana",      "Donnie",
    "Otis",      "Shannon",     "Trevor",   "Oliver",   "Luke",      "Homer",     "Gerard",   "Doug",      "Kenny",
    "Hubert",    "Angelo",      "Shaun",    "Lyle",     "Matt",      "Lynn",      "Alfonso",  "Orlando",   "Rex",
    "Carlton",   "Ernesto",     "Cameron",  "Neal",     "Pablo",     "Lorenzo",   "Omar",     "Wilbur",    "Blake",
};

// Ranked by position like the male names, from Mary down to Arlene. The two lists overlap: Kelly,
// Leslie, Tracy, Jamie, Dana and Willie are among the names in both, so a given name does not tell
// which list it was drawn from, and joining the lists would yield duplicates. Short forms such as
// Kathy, Debbie and Sue stand here as given names in their own right, although Nicknames also
// derives them from longer ones. Jacqueline, with ten letters, is the longest; the male list goes
// up to the eleven of Christopher.
inline const char* const FemaleNames[] = {
    "Mary",      "Patricia", "Linda",    "Barbara",   "Elizabeth",  "Jennifer", "Maria",     "Susan",     "Margaret",
    "Dorothy",   "Lisa",     "Nancy",    "Karen",     "Betty",      "Helen",    "Sandra",    "Donna",     "Carol",
    "Ruth",      "Sharon",   "Michelle", "Laura",     "Sarah",      "Kimberly", "Deborah",   "Jessica",   "Shirley",
    "Cynthia",   "Angela",   "Melissa",  "Brenda",    "Amy",        "Anna",     "Rebecca",   "Virginia",  "Kathleen",
    "Pamela",    "Martha",   "Debra",    "Amanda",    "Stephanie",  "Carolyn",  "Christine", "Marie",     "Janet",
    "Catherine", "Frances",  "Ann",      "Joyce",     "Diane",      "Alice",    "Julie",     "Heather",   "Teresa",
    "Doris",     "Gloria",   "Evelyn",   "Jean",      "Cheryl",     "Mildred",  "Katherine", "Joan",      "Ashley",
    "Judith",    "Rose",     "Janice",   "Kelly",     "Nicole",     "Judy",     "Christina", "Kathy",     "Theresa",
    "Beverly",   "Denise",   "Tammy",    "Irene",     "Jane",       "Lori",     "Rachel",    "Marilyn",   "Andrea",
    "Kathryn",   "Louise",   "Sara",     "Anne",      "Jacqueline", "Wanda",    "Bonnie",    "Julia",     "Ruby",
    "Lois",      "Tina",     "Phyllis",  "Norma",     "Paula",      "Diana",    "Annie",     "Lillian",   "Emily",
    "Robin",     "Peggy",    "Crystal",  "Gladys",    "Rita",       "Dawn",     "Connie",    "Florence",  "Tracy",
    "Edna",      "Tiffany",  "Carmen",   "Rosa",      "Cindy",      "Grace",    "Wendy",     "Victoria",  "Edith",
    "Kim",       "Sherry",   "Sylvia",   "Josephine", "Thelma",     "Shannon",  "Sheila",    "Ethel",     "Ellen",
    "Elaine",    "Marjorie", "Carrie",   "Charlotte", "Monica",     "Esther",   "Pauline",   "Emma",      "Juanita",
    "Anita",     "Rhonda",   "Hazel",    "Amber",     "Eva",        "Debbie",   "April",     "Leslie",    "Clara",
    "Lucille",   "Jamie",    "Joanne",   "Eleanor",   "Valerie",    "Danielle", "Megan",     "Alicia",    "Suzanne",
    "Michele",   "Gail",     "Bertha",   "Darlene",   "Veronica",   "Jill",     "Erin",      "Geraldine", "Lauren",
    "Cathy",     "Joann",    "Lorraine", "Lynn",      "Sally",      "Regina",   "Erica",     "Beatrice",  "Dolores",
    "Bernice",   "Audrey",   "Yvonne",   "Annette",   "June",       "Samantha", "Marion",    "Dana",      "Stacy",
    "Ana",       "Renee",    "Ida",      "Vivian",    "Roberta",    "Holly",    "Brittany",  "Melanie",   "Loretta",
    "Yolanda",   "Jeanette", "Laurie",   "Katie",     "Kristen",    "Vanessa",  "Alma",      "Sue",       "Elsie",
    "Beth",      "Jeanne",   "Vicki",    "Carla",     "Tara",       "Rosemary", "Eileen",    "Terri",     "Gertrude",
    "Lucy",      "Tonya",    "Ella",     "Stacey",    "Wilma",      "Gina",     "Kristin",   "Jessie",    "Natalie",
    "Agnes",     "Vera",     "Willie",   "Charlene",  "Bessie",     "Delores",  "Melinda",   "Pearl",     "Arlene",
};

// A given name and what its bearer may call himself on a second account.
struct Nickname {
  // The full form, spelled as in MaleNames or FemaleNames; each name used in the table below
  // stands in one of them. A misspelled one would simply never match a caller. Compare it by
  // content, with strcmp or a string type: == on two of these pointers compares addresses, and
  // equal literals in different arrays need not share one. The match has to be exact as well,
  // since Jeffrey has a pair and Jeffery has none.
  const char* name;
  // Takes the place of the given name only and holds no surname. It cannot be found by comparing
  // first letters, as Robert becomes Bob, Edward becomes Ted and Margaret becomes Peggy. Nor is it
  // always the shorter one: John, with four letters, may become Johnny, with six, so a buffer
  // sized for the full name does not suffice. It need not occur among the given names either;
  // Chuck and Hank appear only here.
  const char* nick;
};
// A name may have several rows: Robert has Bob, Rob and Bobby. Code that stops at the first match
// would give Bob alone, and a map keyed by name would keep one row of the three. The rows of a
// name stand next to each other, so a scan can take them as one run; new rows belong beside their
// name. The way back is not unique, as Steve comes from Steven and Stephen, Chris from Christopher
// and Christine, and Sam from Samuel and Samantha.
inline const Nickname Nicknames[] = {
    {"Charles", "Chuck"},   {"Charles", "Charlie"}, {"William", "Bill"},    {"William", "Will"},
    {"William", "Billy"},   {"Robert", "Bob"},      {"Robert", "Rob"},      {"Robert", "Bobby"},
    {"Richard", "Rick"},    {"Richard", "Dick"},    {"Richard", "Rich"},    {"James", "Jim"},
    {"James", "Jimmy"},     {"John", "Jack"},       {"John", "Johnny"},     {"Michael", "Mike"},
    {"Thomas", "Tom"},      {"Thomas", "Tommy"},    {"Joseph", "Joe"},      {"Joseph", "Joey"},
    {"David", "Dave"},      {"Daniel", "Dan"},      {"Daniel", "Danny"},    {"Christopher", "Chris"},
    {"Matthew", "Matt"},    {"Anthony", "Tony"},    {"Steven", "Steve"},    {"Stephen", "Steve"},
    {"Edward", "Ed"},       {"Edward", "Eddie"},    {"Edward", "Ted"},      {"Kenneth", "Ken"},
    {"Kenneth", "Kenny"},   {"Donald", "Don"},      {"Ronald", "Ron"},      {"Ronald", "Ronnie"},
    {"Timothy", "Tim"},     {"Gregory", "Greg"},    {"Jeffrey", "Jeff"},    {"Andrew", "Andy"},
    {"Andrew", "Drew"},     {"Lawrence", "Larry"},  {"Gerald", "Jerry"},    {"Raymond", "Ray"},
    {"Nicholas", "Nick"},   {"Samuel", "Sam"},      {"Benjamin", "Ben"},    {"Alexander", "Alex"},
    {"Frederick", "Fred"},  {"Douglas", "Doug"},    {"Patrick", "Pat"},     {"Peter", "Pete"},
    {"Henry", "Hank"},      {"Walter", "Walt"},     {"Philip", "Phil"},     {"Phillip", "Phil"},
    {"Jonathan", "Jon"},    {"Bradley", "Brad"},    {"Zachary", "Zack"},    {"Terrence", "Terry"},
    {"Theodore", "Ted"},    {"Randall", "Randy"},   {"Leonard", "Len"},     {"Vincent", "Vince"},
    {"Elizabeth", "Liz"},   {"Elizabeth", "Beth"},  {"Elizabeth", "Betty"}, {"Margaret", "Peggy"},
    {"Margaret", "Maggie"}, {"Katherine", "Kate"},  {"Katherine", "Kathy"}, {"Kathleen", "Kathy"},
    {"Catherine", "Cathy"}, {"Catherine", "Kate"},  {"Jennifer", "Jenny"},  {"Jennifer", "Jen"},
    {"Patricia", "Pat"},    {"Patricia", "Patty"},  {"Susan", "Sue"},       {"Susan", "Susie"},
    {"Deborah", "Debbie"},  {"Deborah", "Deb"},     {"Rebecca", "Becky"},   {"Pamela", "Pam"},
    {"Barbara", "Barb"},    {"Christine", "Chris"}, {"Christine", "Tina"},  {"Victoria", "Vicky"},
    {"Samantha", "Sam"},    {"Cynthia", "Cindy"},   {"Sandra", "Sandy"},    {"Judith", "Judy"},
    {"Dorothy", "Dot"},     {"Melissa", "Missy"},   {"Kimberly", "Kim"},    {"Jessica", "Jess"},
    {"Theresa", "Terri"},   {"Teresa", "Terri"},    {"Frances", "Fran"},    {"Nancy", "Nan"},
};

// The surnames run from Smith down to McLaughlin, again ranked by position. Their case and
// punctuation matter: McDonald and O'Brien have a capital inside, which would be lost by lowering
// all letters but the first. Munoz, Nunez and Pena are written in plain ASCII, so one character is
// one byte and the size of a name is also its length byte in a user record. Close pairs such as
// Gonzalez and Gonzales, or Vasquez and Vazquez, are different surnames. Some entries, among them
// Thomas, Scott and Kim, are given names too.
inline const char* const CommonSurnames[] = {
    "Smith",     "Johnson",    "Williams",  "Brown",     "Jones",      "Miller",     "Davis",     "Garcia",
    "Rodriguez", "Wilson",     "Martinez",  "Anderson",  "Taylor",     "Thomas",     "Hernandez", "Moore",
    "Martin",    "Jackson",    "Thompson",  "White",     "Lopez",      "Lee",        "Gonzalez",  "Harris",
    "Clark",     "Lewis",      "Robinson",  "Walker",    "Perez",      "Hall",       "Young",     "Allen",
    "Sanchez",   "Wright",     "King",      "Scott",     "Green",      "Baker",      "Adams",     "Nelson",
    "Hill",      "Ramirez",    "Campbell",  "Mitchell",  "Roberts",    "Carter",     "Phillips",  "Evans",
    "Turner",    "Torres",     "Parker",    "Collins",   "Edwards",    "Stewart",    "Flores",    "Morris",
    "Nguyen",    "Murphy",     "Rivera",    "Cook",      "Rogers",     "Morgan",     "Peterson",  "Cooper",
    "Reed",      "Bailey",     "Bell",      "Gomez",     "Kelly",      "Howard",     "Ward",      "Cox",
    "Diaz",      "Richardson", "Wood",      "Watson",    "Brooks",     "Bennett",    "Gray",      "James",
    "Reyes",     "Cruz",       "Hughes",    "Price",     "Myers",      "Long",       "Foster",    "Sanders",
    "Ross",      "Morales",    "Powell",    "Sullivan",  "Russell",    "Ortiz",      "Jenkins",   "Gutierrez",
    "Perry",     "Butler",     "Barnes",    "Fisher",    "Henderson",  "Coleman",    "Simmons",   "Patterson",
    "Jordan",    "Reynolds",   "Hamilton",  "Graham",    "Kim",        "Gonzales",   "Alexander", "Ramos",
    "Wallace",   "Griffin",    "West",      "Cole",      "Hayes",      "Chavez",     "Gibson",    "Bryant",
    "Ellis",     "Stevens",    "Murray",    "Ford",      "Marshall",   "Owens",      "McDonald",  "Harrison",
    "Ruiz",      "Kennedy",    "Wells",     "Alvarez",   "Woods",      "Mendoza",    "Castillo",  "Olson",
    "Webb",      "Washington", "Tucker",    "Freeman",   "Burns",      "Henry",      "Vasquez",   "Snyder",
    "Simpson",   "Crawford",   "Jimenez",   "Porter",    "Mason",      "Shaw",       "Gordon",    "Wagner",
    "Hunter",    "Romero",     "Hicks",     "Dixon",     "Hunt",       "Palmer",     "Robertson", "Black",
    "Holmes",    "Stone",      "Meyer",     "Boyd",      "Mills",      "Warren",     "Fox",       "Rose",
    "Rice",      "Moreno",     "Schmidt",   "Patel",     "Ferguson",   "Nichols",    "Herrera",   "Medina",
    "Ryan",      "Fernandez",  "Weaver",    "Daniels",   "Stephens",   "Gardner",    "Payne",     "Kelley",
    "Dunn",      "Pierce",     "Arnold",    "Tran",      "Spencer",    "Peters",     "Hawkins",   "Grant",
    "Hansen",    "Castro",     "Hoffman",   "Hart",      "Elliott",    "Cunningham", "Knight",    "Bradley",
    "Carroll",   "Hudson",     "Duncan",    "Armstrong", "Berry",      "Andrews",    "Johnston",  "Ray",
    "Lane",      "Riley",      "Carpenter", "Perkins",   "Aguilar",    "Silva",      "Richards",  "Willis",
    "Matthews",  "Chapman",    "Lawrence",  "Garza",     "Vargas",     "Watkins",    "Wheeler",   "Larson",
    "Carlson",   "Harper",     "George",    "Greene",    "Burke",      "Guzman",     "Morrison",  "Munoz",
    "Jacobs",    "O'Brien",    "Lawson",    "Franklin",  "Lynch",      "Bishop",     "Carr",      "Salazar",
    "Austin",    "Mendez",     "Gilbert",   "Jensen",    "Williamson", "Montgomery", "Harvey",    "Oliver",
    "Howell",    "Dean",       "Hanson",    "Weber",     "Garrett",    "Sims",       "Burton",    "Fuller",
    "Soto",      "McCoy",      "Welch",     "Chen",      "Schultz",    "Walters",    "Reid",      "Fields",
    "Walsh",     "Little",     "Fowler",    "Bowman",    "Davidson",   "May",        "Day",       "Schneider",
    "Newman",    "Brewer",     "Lucas",     "Holland",   "Wong",       "Banks",      "Santos",    "Curtis",
    "Pearson",   "Delgado",    "Valdez",    "Pena",      "Rios",       "Douglas",    "Sandoval",  "Barrett",
    "Hopkins",   "Keller",     "Guerrero",  "Stanley",   "Bates",      "Alvarado",   "Beck",      "Ortega",
    "Wade",      "Estrada",    "Contreras", "Barnett",   "Caldwell",   "Santiago",   "Lambert",   "Powers",
    "Chambers",  "Nunez",      "Craig",     "Leonard",   "Lowe",       "Rhodes",     "Byrd",      "Gregory",
    "Shelton",   "Frazier",    "Becker",    "Maldonado", "Fleming",    "Vega",       "Sutton",    "Cohen",
    "Jennings",  "Parks",      "McDaniel",  "Watts",     "Barker",     "Norris",     "Vaughn",    "Vazquez",
    "Holt",      "Schwartz",   "Steele",    "Benson",    "Neal",       "Dominguez",  "Horton",    "Terry",
    "Wolfe",     "Hale",       "Lyons",     "Graves",    "Haynes",     "Miles",      "Park",      "Warner",
    "Padilla",   "Bush",       "Thornton",  "McCarthy",  "Mann",       "Zimmerman",  "Erickson",  "Fletcher",
    "McKinney",  "Page",       "Dawson",    "Joseph",    "Marquez",    "Reeves",     "Klein",     "Espinoza",
    "Baldwin",   "Moran",      "Love",      "Robbins",   "Higgins",    "Ball",       "Cortez",    "Le",
    "Griffith",  "Bowen",      "Sharp",     "Cummings",  "Ramsey",     "Hardy",      "Swanson",   "Barber",
    "Acosta",    "Luna",       "Chandler",  "Blair",     "Daniel",     "Cross",      "Simon",     "Dennis",
    "O'Connor",  "Quinn",      "Gross",     "Navarro",   "Moss",       "Fitzgerald", "Doyle",     "McLaughlin",
};

// A surname of the long tail, put together: a start, maybe a middle, an end.
inline const char* const SurnameStarts[] = {
    "Ab",  "Al",   "Bar",   "Bel", "Bran", "Cal", "Dal",  "Dun", "El",   "Far", "Gal", "Gar", "Hal", "Har", "Hol",
    "Kel", "Ken",  "Kir",   "Lan", "Lind", "Mal", "Mar",  "Mel", "Mor",  "Nor", "Os",  "Pen", "Ral", "Ros", "Sal",
    "Sel", "Stan", "Strom", "Tal", "Thor", "Van", "Ward", "Wes", "Wick", "Win", "Bro", "Cor", "Dra", "Fen", "Gol",
    "Hel", "Jan",  "Kos",   "Lub", "Mik",  "Nov", "Pol",  "Rad", "Sor",  "Tor", "Ul",  "Vol", "Zel", "Bur", "Ash",
};
// A repeated entry acts as a weight: the first value fills three of the fourteen places, so an
// even draw takes it three times in fourteen and each other value once. Removing the repeats would
// change these shares. The pieces are in small letters and carry no separator, so joining start,
// middle and end directly leaves a single capital at the front: Lind, en and berg make Lindenberg.
// A middle has at most three letters.
inline const char* const SurnameMiddles[] = {"",    "",    "",    "ber", "den", "en", "er",
                                             "ing", "ley", "lin", "ton", "s",   "a",  "o"};
// There are 48 ends. With 60 starts and 12 different middles they allow 60 * 12 * 48 = 34560
// combinations, which is what makes the long tail long. No start or end has more than five
// letters, so a built surname has at most 5 + 3 + 5 = 13. After Christopher and a space that makes
// 25 characters, within the 35 that a name field has in both golden record formats. Since ley and
// ton are also middles, a doubled ending such as Hartonton can come out.
inline const char* const SurnameEnds[] = {
    "ski",   "son",  "sen",   "berg", "stein", "ford",  "field", "wood", "worth", "ton",  "ley",   "more",
    "man",   "mann", "ner",   "ick",  "ers",   "wick",  "by",    "ham",  "low",   "ard",  "ett",   "ine",
    "ovich", "escu", "ello",  "etti", "ez",    "as",    "is",    "ian",  "yk",    "ak",   "ova",   "ridge",
    "ston",  "well", "hurst", "ott",  "ack",   "inski", "ic",    "enko", "oni",   "ardt", "quist", "gren",
};

// A town callers give: its name, state and the area codes of its phones.
struct Town {
  // Not a key by itself: Vancouver stands in LocalTowns with WA and in FarTowns with BC, so a
  // lookup needs the state too. Names may hold spaces and a full stop, as Lake Oswego and St.
  // Helens do, so text built from them cannot be split at the first blank to get the town back.
  // The longest is Salt Lake City with fourteen characters.
  const char* name;
  // Two capitals in each row, and not only for states of the USA: Toronto has ON and Vancouver has
  // BC, for Canadian provinces. With a comma and a space between, as in the "Fairbanks, AK" of the
  // golden records, the longest location is "Salt Lake City, UT" with 14 + 2 + 2 = 18 characters.
  // That stays within the 25 characters of a location field there.
  const char* state;      // abbreviated
  // Written out, the state can make a location longer than the 25 characters of that field. "San
  // Francisco, California" is exactly 13 + 2 + 10 = 25, but "Philadelphia, Pennsylvania" comes to
  // 26 and "Vancouver, British Columbia" to 27. Code that joins the two has to cut the text or
  // keep to the abbreviation for such towns. It must agree with the abbreviation in its row, since
  // nothing derives one from the other.
  const char* stateName;  // written out
  // The first code is set in each row; the second is nullptr where a town has just one, so test it
  // before use, as making a std::string from a null pointer is undefined. The codes are text and
  // go in front of a number as they stand: 503-555-0101 has twelve characters, the whole capacity
  // of a 1.x phone field. A code does not identify a town or a region: 503 belongs to Portland
  // and, as the second code, to Eugene among the far towns.
  const char* areaCodes[2];
};

// The board's own region, most callers first: a local call to the board.
inline const Town LocalTowns[] = {
    {"Portland", "OR", "Oregon", {"503", nullptr}},     {"Beaverton", "OR", "Oregon", {"503", nullptr}},
    {"Gresham", "OR", "Oregon", {"503", nullptr}},      {"Hillsboro", "OR", "Oregon", {"503", nullptr}},
    {"Vancouver", "WA", "Washington", {"360", "206"}},  {"Lake Oswego", "OR", "Oregon", {"503", nullptr}},
    {"Tigard", "OR", "Oregon", {"503", nullptr}},       {"Milwaukie", "OR", "Oregon", {"503", nullptr}},
    {"Oregon City", "OR", "Oregon", {"503", nullptr}},  {"Salem", "OR", "Oregon", {"503", nullptr}},
    {"Tualatin", "OR", "Oregon", {"503", nullptr}},     {"West Linn", "OR", "Oregon", {"503", nullptr}},
    {"Forest Grove", "OR", "Oregon", {"503", nullptr}}, {"Clackamas", "OR", "Oregon", {"503", nullptr}},
    {"Troutdale", "OR", "Oregon", {"503", nullptr}},    {"Sherwood", "OR", "Oregon", {"503", nullptr}},
    {"Wilsonville", "OR", "Oregon", {"503", nullptr}},  {"Camas", "WA", "Washington", {"360", "206"}},
    {"Canby", "OR", "Oregon", {"503", nullptr}},        {"Newberg", "OR", "Oregon", {"503", nullptr}},
    {"McMinnville", "OR", "Oregon", {"503", nullptr}},  {"Woodburn", "OR", "Oregon", {"503", nullptr}},
    {"St. Helens", "OR", "Oregon", {"503", nullptr}},   {"Sandy", "OR", "Oregon", {"503", nullptr}},
    {"Happy Valley", "OR", "Oregon", {"503", nullptr}}, {"Battle Ground", "WA", "Washington", {"360", nullptr}},
    {"Estacada", "OR", "Oregon", {"503", nullptr}},     {"Scappoose", "OR", "Oregon", {"503", nullptr}},
};

// Callers from far away, who pay for the call or come over a network.
inline const Town FarTowns[] = {
    {"Seattle", "WA", "Washington", {"206", nullptr}},
    {"Eugene", "OR", "Oregon", {"541", "503"}},
    {"Boise", "ID", "Idaho", {"208", nullptr}},
    {"San Francisco", "CA", "California", {"415", nullptr}},
    {"Los Angeles", "CA", "California", {"213", "818"}},
    {"Chicago", "IL", "Illinois", {"312", "708"}},
    {"New York", "NY", "New York", {"212", "718"}},
    {"Houston", "TX", "Texas", {"713", nullptr}},
    {"Dallas", "TX", "Texas", {"214", nullptr}},
    {"Denver", "CO", "Colorado", {"303", nullptr}},
    {"Phoenix", "AZ", "Arizona", {"602", nullptr}},
    {"Atlanta", "GA", "Georgia", {"404", nullptr}},
    {"Miami", "FL", "Florida", {"305", nullptr}},
    {"Boston", "MA", "Massachusetts", {"617", nullptr}},
    {"Detroit", "MI", "Michigan", {"313", nullptr}},
    {"Minneapolis", "MN", "Minnesota", {"612", nullptr}},
    {"St. Louis", "MO", "Missouri", {"314", nullptr}},
    {"Salt Lake City", "UT", "Utah", {"801", nullptr}},
    {"Las Vegas", "NV", "Nevada", {"702", nullptr}},
    {"Sacramento", "CA", "California", {"916", nullptr}},
    {"San Diego", "CA", "California", {"619", nullptr}},
    {"Spokane", "WA", "Washington", {"509", nullptr}},
    {"Anchorage", "AK", "Alaska", {"907", nullptr}},
    {"Honolulu", "HI", "Hawaii", {"808", nullptr}},
    {"Toronto", "ON", "Ontario", {"416", nullptr}},
    {"Vancouver", "BC", "British Columbia", {"604", nullptr}},
    {"Cleveland", "OH", "Ohio", {"216", nullptr}},
    {"Pittsburgh", "PA", "Pennsylvania", {"412", nullptr}},
    {"Philadelphia", "PA", "Pennsylvania", {"215", nullptr}},
    {"Baltimore", "MD", "Maryland", {"410", nullptr}},
    {"Nashville", "TN", "Tennessee", {"615", nullptr}},
    {"New Orleans", "LA", "Louisiana", {"504", nullptr}},
    {"Omaha", "NE", "Nebraska", {"402", nullptr}},
    {"Tulsa", "OK", "Oklahoma", {"918", nullptr}},
    {"Albuquerque", "NM", "New Mexico", {"505", nullptr}},
    {"Austin", "TX", "Texas", {"512", nullptr}},
    {"Medford", "OR", "Oregon", {"503", "541"}},
    {"Bend", "OR", "Oregon", {"503", "541"}},
    {"Tacoma", "WA", "Washington", {"206", nullptr}},
    {"Olympia", "WA", "Washington", {"206", "360"}},
};

// Handles, the favourite ones first.
inline const char* const PopularHandles[] = {
    "Shadow",   "Phoenix",  "Ghost",   "Maverick", "Merlin",    "Gandalf", "Zeus",   "Raptor",  "Viper",
    "Blade",    "Nomad",    "Zorro",   "Hawkeye",  "Wolverine", "Batman",  "Frodo",  "Conan",   "Thor",
    "Odin",     "Loki",     "Apollo",  "Orion",    "Nightmare", "Wizard",  "Sparky", "Buster",  "Cowboy",
    "Bandit",   "Sniper",   "Hacker",  "Joker",    "Trickster", "Havoc",   "Mayhem", "Psycho",  "Spock",
    "Starbuck", "Iceman",   "Goose",   "Rambo",    "Gremlin",   "Pegasus", "Jedi",   "Vader",   "Yoda",
    "Sherlock", "Moriarty", "Cyclops", "Magneto",  "Storm",     "Tempest", "Zephyr", "Mercury", "Titan",
};
// The first word of a two-word handle. Titles and nouns are mixed in with the adjectives, so that
// Captain, Sir or The can lead as well as Dark. The 40 words here and the 50 nouns give 2000
// pairs. Phantom and Lord stand in both lists, so independent draws can produce "Phantom Phantom";
// whoever wants two different words has to compare them. Shadow is also the first of the popular
// handles, which puts the same word into handles of both sorts.
inline const char* const HandleAdjectives[] = {
    "Dark",    "Black",   "Silent", "Mad",      "Red",   "Iron",    "Night",   "Shadow", "Cyber",   "Lone",
    "Grim",    "Wild",    "Cosmic", "Electric", "Evil",  "Phantom", "Crimson", "Silver", "Golden",  "Steel",
    "Stealth", "Neon",    "Rogue",  "Chaos",    "Death", "Blue",    "Frozen",  "Toxic",  "Atomic",  "Digital",
    "Lord",    "Captain", "Doctor", "Mister",   "The",   "Sir",     "Ice",     "Fire",   "Thunder", "Midnight",
};
// The second word of the pair. Neither list has a word of more than eight letters, so a handle
// such as "Electric Sorcerer" reaches 8 + 1 + 8 = 17 characters at most, well within the 35 of a
// handle field in the golden records. A longer word is possible as long as that sum is kept in
// view. Ghost, Viper, Blade, Wizard and Titan are popular handles as well, so a search for part of
// a handle can find both the single word and the pairs that end in it.
inline const char* const HandleNouns[] = {
    "Knight",   "Wolf",    "Dragon", "Rider", "Hacker",  "Wizard",  "Lord",   "Reaper",  "Raven",    "Falcon",
    "Hawk",     "Viper",   "Cobra",  "Ghost", "Phantom", "Warrior", "Ninja",  "Samurai", "Pirate",   "Blade",
    "Sorcerer", "Avenger", "Angel",  "Demon", "Hunter",  "Ranger",  "Slayer", "Mage",    "Master",   "Prophet",
    "Stranger", "Surfer",  "Byte",   "Modem", "Phreak",  "Cowboy",  "Outlaw", "Bandit",  "Renegade", "Jester",
    "Spectre",  "Titan",   "Zero",   "Ace",   "Fox",     "Tiger",   "Bear",   "Eagle",   "Shark",    "Rebel",
};

// Passwords many callers pick, the most picked first.
inline const char* const CommonPasswords[] = {
    "PASSWORD", "SECRET",   "LETMEIN", "QWERTY",   "DRAGON",   "123456",   "BBS",      "MODEM",  "ABC123",  "GOD",
    "LOVE",     "MONEY",    "PASS",    "HELLO",    "SEX",      "FUCKYOU",  "12345",    "MASTER", "TEST",    "SHADOW",
    "WIZARD",   "COMPUTER", "ELVIS",   "STARWARS", "FOOTBALL", "BASEBALL", "SUPERMAN", "BATMAN", "TIGER",   "FISH",
    "1234",     "111111",   "ASDF",    "ZXCVBN",   "GUEST",    "WELCOME",  "SYSOP",    "ACCESS", "MICHAEL", "JESUS",
};
// Words a password is made of: pets, teams, things.
inline const char* const PasswordWords[] = {
    "FLUFFY",    "BUSTER",  "SPOT",     "REX",     "TIGGER",   "MUFFIN",  "SNOOPY",    "MAX",     "LUCKY",
    "PRINCESS",  "BLAZERS", "SEAHAWKS", "DUCKS",   "BEAVERS",  "YANKEES", "COWBOYS",   "LAKERS",  "BULLS",
    "RAIDERS",   "49ERS",   "MUSTANG",  "CAMARO",  "CORVETTE", "HARLEY",  "PORSCHE",   "FERRARI", "GUITAR",
    "METALLICA", "RUSH",    "ZEPPELIN", "PIZZA",   "COFFEE",   "BEER",    "CHEESE",    "BANANA",  "ORANGE",
    "PURPLE",    "GREEN",   "SUNSHINE", "RAINBOW", "MOUNTAIN", "RIVER",   "OCEAN",     "FOREST",  "THUNDER",
    "LIGHTNING", "WINTER",  "SUMMER",   "AUTUMN",  "SPRING",   "AMIGA",   "COMMODORE", "ATARI",   "TANDY",
    "PASCAL",    "TURBO",   "DOOM",     "ZORK",    "TREK",     "KIRK",
};

}  // namespace callerboard
