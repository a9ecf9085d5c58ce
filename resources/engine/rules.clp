; What a cycle's notifications mean. The notifications are replayed in arrival order (_index)
; over one track per item; at the end every track that still says something becomes one "file"
; or "dir" fact. Paths are data only: they are compared and joined, never evaluated.

; Every occurrence of ?from in ?text replaced by ?to.
(deffunction replace-all (?text ?from ?to)
   (bind ?out "")
   (bind ?n (str-length ?from))
   (bind ?i (str-index ?from ?text))
   (while ?i
      (bind ?out (str-cat ?out (sub-string 1 (- ?i 1) ?text) ?to))
      (bind ?text (sub-string (+ ?i ?n) (str-length ?text) ?text))
      (bind ?i (str-index ?from ?text)))
   (str-cat ?out ?text))

; A name part without ":" (a "::" in an instance name would be read as a module), one to one.
; Most names hold neither character and are taken as they are.
(deffunction key-part (?text)
   (if (or (str-index "%" ?text) (str-index ":" ?text))
      then (replace-all (replace-all ?text "%" "%p") ":" "%c")
      else ?text))

; The part of a place's name that says where: one computation serves the live and the removed
; place of the same item.
(deffunction place-key (?sp ?dir ?path ?name)
   (bind ?p (key-part ?path))
   (sym-cat ?sp ?dir (str-length ?p) "#" ?p "|" (key-part ?name)))

(deffunction place-at (?kind ?key)
   (symbol-to-instance-name (sym-cat ?kind ?key)))

(deffunction place-name (?kind ?sp ?dir ?path ?name)
   (place-at ?kind (place-key ?sp ?dir ?path ?name)))

(deffunction set-place (?kind ?t ?sp ?dir ?path ?name)
   (make-instance (place-name ?kind ?sp ?dir ?path ?name) of Place (track ?t)))

(deffunction drop-place (?kind ?sp ?dir ?path ?name)
   (bind ?p (place-name ?kind ?sp ?dir ?path ?name))
   (if (instance-existp ?p) then (send ?p delete)))

(deffunction fresh-p (?t)
   (and (or (eq (send ?t get-created) TRUE) (eq (send ?t get-createdmoved) TRUE))
        (eq (send ?t get-removed) FALSE)))

; An item the archive knows, removed, and a new one made in its place.
(deffunction replacement-p (?t)
   (and (or (eq (send ?t get-created) TRUE) (eq (send ?t get-createdmoved) TRUE))
        (eq (send ?t get-removed) TRUE)))

; A new track. Made bare and then filled by one modification: slot overrides of make-instance
; would cost one message each.
(deffunction new-track (?sp ?dir ?h ?l ?path ?name ?created ?createdmoved ?modified ?removed)
   (bind ?t (make-instance of Track))
   (modify-instance ?t (dir ?dir) (spaceID ?sp) (fsIDh ?h) (fsIDl ?l) (newfsIDh ?h) (newfsIDl ?l)
      (origPath ?path) (origName ?name) (curPath ?path) (curName ?name) (created ?created)
      (createdmoved ?createdmoved) (modified ?modified) (removed ?removed))
   ?t)

(deffunction create-item (?sp ?dir ?h ?l ?path ?name ?moved)
   (bind ?k (place-key ?sp ?dir ?path ?name))
   (bind ?lp (place-at L ?k))
   (if (instance-existp ?lp) then
      (modify-instance (send ?lp get-track) (newfsIDh ?h) (newfsIDl ?l))
      (return))
   (bind ?c (if ?moved then FALSE else TRUE))
   (bind ?rp (place-at R ?k))
   (if (instance-existp ?rp) then
      ; removed and made again in the same place: a replacement
      (bind ?r (send ?rp get-track))
      (send ?rp delete)
      (modify-instance ?r (created ?c) (createdmoved ?moved) (modified FALSE) (newfsIDh ?h) (newfsIDl ?l))
      (make-instance ?lp of Place (track ?r))
      (return))
   (make-instance ?lp of Place
      (track (new-track ?sp ?dir ?h ?l ?path ?name ?c ?moved FALSE FALSE))))

(deffunction modify-item (?sp ?dir ?h ?l ?nh ?nl ?path ?name)
   (if (eq ?dir TRUE) then (return))
   (bind ?lp (place-name L ?sp ?dir ?path ?name))
   (if (instance-existp ?lp) then
      (bind ?t (send ?lp get-track))
      (if (eq (send ?t get-created) TRUE)
         then (modify-instance ?t (newfsIDh ?nh) (newfsIDl ?nl))
         else (modify-instance ?t (modified TRUE) (newfsIDh ?nh) (newfsIDl ?nl)))
      (return))
   (bind ?t (make-instance of Track))
   (modify-instance ?t (dir ?dir) (spaceID ?sp) (fsIDh ?h) (fsIDl ?l) (newfsIDh ?nh) (newfsIDl ?nl)
      (origPath ?path) (origName ?name) (curPath ?path) (curName ?name) (modified TRUE))
   (make-instance ?lp of Place (track ?t)))

(deffunction remove-item (?sp ?dir ?h ?l ?path ?name)
   (bind ?k (place-key ?sp ?dir ?path ?name))
   (bind ?lp (place-at L ?k))
   (if (not (instance-existp ?lp)) then
      (make-instance (place-at R ?k) of Place
         (track (new-track ?sp ?dir ?h ?l ?path ?name FALSE FALSE FALSE TRUE)))
      (return))
   (bind ?t (send ?lp get-track))
   ; The removal of another item than the one the place holds now (the file a new one was swapped
   ; in for, reported after the new one's creation): the item there stays what it is.
   (bind ?th (send ?t get-newfsIDh))
   (bind ?tl (send ?t get-newfsIDl))
   (if (and (eq ?th 0) (eq ?tl 0)) then
      (bind ?th (send ?t get-fsIDh))
      (bind ?tl (send ?t get-fsIDl)))
   (if (and (or (neq ?h 0) (neq ?l 0)) (or (neq ?th 0) (neq ?tl 0))
            (or (neq ?h ?th) (neq ?l ?tl))) then
      ; A folder made where one was moved away, that folder's removal reported late (a move out
      ; of the space is known only once no partner came): the old folder and what it held are
      ; gone, the new one is new.
      (if (and (eq ?dir TRUE) (fresh-p ?t)) then
         (modify-instance ?t (removed TRUE) (fsIDh ?h) (fsIDl ?l)))
      (return))
   (send ?lp delete)
   (if (fresh-p ?t) then
      ; made and gone within the cycle: nothing happened
      (send ?t delete)
      (return))
   ; what the archive knows is removed where it knows it
   (bind ?op (send ?t get-origPath))
   (bind ?on (send ?t get-origName))
   (modify-instance ?t (created FALSE) (createdmoved FALSE) (modified FALSE) (removed TRUE)
      (curPath ?op) (curName ?on))
   (set-place R ?t ?sp ?dir ?op ?on))

; A replacement whose new item goes elsewhere: the known item stays removed at its place, the
; new item is a new item at ?path ?name (one state can say neither "made here" nor "gone from
; here" once the item moved on). The new track; its live place is the caller's to set.
(deffunction split-replacement (?t ?path ?name)
   (bind ?sp (send ?t get-spaceID))
   (bind ?dir (send ?t get-dir))
   (bind ?n (new-track ?sp ?dir (send ?t get-newfsIDh) (send ?t get-newfsIDl) ?path ?name
               (send ?t get-created) (send ?t get-createdmoved) FALSE FALSE))
   (modify-instance ?t (created FALSE) (createdmoved FALSE) (modified FALSE))
   (set-place R ?t ?sp ?dir (send ?t get-origPath) (send ?t get-origName))
   ?n)

(deffunction starts-with (?prefix ?text)
   (bind ?n (str-length ?prefix))
   (and (>= (str-length ?text) ?n) (eq (sub-string 1 ?n ?text) ?prefix)))

; Items made or only changed in a directory that then got a new place follow it: their jobs are
; handed over after the directory's own. Of a replacement inside only the new item follows: the
; known one stays removed where it was.
(deffunction follow-directory (?t ?sp ?old ?new)
   (delayed-do-for-all-instances ((?o Track))
      (and (neq (instance-name ?o) ?t) (eq ?o:spaceID ?sp)
           (or (eq ?o:created TRUE) (eq ?o:createdmoved TRUE)
               (and (eq ?o:removed FALSE) (eq ?o:modified TRUE) (eq ?o:origPath ?o:curPath)
                    (eq ?o:origName ?o:curName)))
           (starts-with ?old ?o:curPath))
      (bind ?np (str-cat ?new (sub-string (+ (str-length ?old) 1) (str-length ?o:curPath) ?o:curPath)))
      (drop-place L ?sp ?o:dir ?o:curPath ?o:curName)
      (if (replacement-p ?o)
       then (set-place L (split-replacement ?o ?np ?o:curName) ?sp ?o:dir ?np ?o:curName)
       else
         (set-place L (instance-name ?o) ?sp ?o:dir ?np ?o:curName)
         (modify-instance ?o (origPath ?np) (curPath ?np)))))

; A rename gives a file a new name and a directory a new full path; a move gives a file a new
; folder and a directory a new full path.
(deffunction relocate-item (?sp ?dir ?h ?l ?path ?name ?new ?rename)
   (bind ?lp (place-name L ?sp ?dir ?path ?name))
   (if (instance-existp ?lp) then
      (bind ?t (send ?lp get-track))
      (send ?lp delete)
    else
      (bind ?t (new-track ?sp ?dir ?h ?l ?path ?name FALSE FALSE FALSE FALSE)))
   (bind ?np ?path)
   (bind ?nn ?name)
   (if (eq ?dir TRUE) then (bind ?np ?new)
    else (if ?rename then (bind ?nn ?new) else (bind ?np ?new)))
   (if (replacement-p ?t)
    then (bind ?t (split-replacement ?t ?np ?nn))
    else (if (fresh-p ?t)
      then (modify-instance ?t (origPath ?np) (origName ?nn) (curPath ?np) (curName ?nn))
      else (modify-instance ?t (curPath ?np) (curName ?nn))))
   (set-place L ?t ?sp ?dir ?np ?nn)
   (if (and (eq ?dir TRUE) (neq ?path ?np)) then (follow-directory ?t ?sp ?path ?np)))

(defmessage-handler Create process ()
   (create-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name FALSE))
(defmessage-handler CreateMoved process ()
   (create-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name TRUE))
(defmessage-handler Modify process ()
   (modify-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_newfsIDh ?self:_newfsIDl
      ?self:_path ?self:_name))
(defmessage-handler Remove process ()
   (remove-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name))
(defmessage-handler Rename process ()
   (relocate-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name ?self:_new TRUE))
(defmessage-handler Move process ()
   (relocate-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name ?self:_new FALSE))

; The parent folder of a full directory path "/a/b/" ("/a/"), and its last name ("b").
(deffunction dir-parent (?full)
   (bind ?n (str-length ?full))
   (loop-for-count (?i 1 (- ?n 1))
      (bind ?k (- ?n ?i))
      (if (eq (sub-string ?k ?k ?full) "/") then (return (sub-string 1 ?k ?full))))
   "")

(deffunction dir-last (?full)
   (bind ?parent (dir-parent ?full))
   (sub-string (+ (str-length ?parent) 1) (- (str-length ?full) 1) ?full))

; A track that still says something becomes one "file" or "dir" fact.
(defmessage-handler Track conclude ()
   (bind ?c ?self:created)
   (bind ?cm ?self:createdmoved)
   (bind ?m ?self:modified)
   (bind ?r ?self:removed)
   (bind ?op ?self:origPath)
   (bind ?cp ?self:curPath)
   (bind ?on ?self:origName)
   (bind ?cn ?self:curName)
   (if (eq ?self:dir TRUE)
    then
      (bind ?rn (neq (dir-last ?op) (dir-last ?cp)))
      (bind ?mv (neq (dir-parent ?op) (dir-parent ?cp)))
    else
      (bind ?rn (neq ?on ?cn))
      (bind ?mv (neq ?op ?cp)))
   (if (and (eq ?c FALSE) (eq ?cm FALSE) (eq ?m FALSE) (eq ?r FALSE) (eq ?rn FALSE) (eq ?mv FALSE))
      then (return))
   (if (eq ?self:dir TRUE)
    then
      (assert (dir (created ?c) (createdmoved ?cm) (modified ?m) (removed ?r) (renamed ?rn) (moved ?mv)
         (spaceID ?self:spaceID) (newfsIDh ?self:newfsIDh) (newfsIDl ?self:newfsIDl)
         (fsIDh ?self:fsIDh) (fsIDl ?self:fsIDl) (newPath ?cp) (path ?op)))
    else
      (assert (file (created ?c) (createdmoved ?cm) (modified ?m) (removed ?r) (renamed ?rn) (moved ?mv)
         (spaceID ?self:spaceID) (newfsIDh ?self:newfsIDh) (newfsIDl ?self:newfsIDl)
         (fsIDh ?self:fsIDh) (fsIDl ?self:fsIDl) (newPath ?cp) (newName ?cn) (path ?op) (name ?on)))))

; The address of the notification at ?pos of a class's list (one look-up by name; every later
; message goes straight to it), FALSE once the list is used up; and its _index, or a number above
; every _index.
(deffunction head-at (?list ?pos)
   (if (<= ?pos (length$ ?list)) then (instance-address (nth$ ?pos ?list)) else FALSE))

(deffunction index-of (?head)
   (if ?head then (send ?head get-_index) else 9223372036854775807))

; The notifications in arrival order (_index, 1, 2, ... in each cycle). The instances of each class
; come in the order they were made, which is their arrival order, so the six lists are merged: the
; next notification is always the head with the smallest _index. A notification is deleted once it
; is replayed, which keeps the environment's table of names small.
(defrule replay-notifications
   (exists (object (is-a Notification)))
   =>
   (bind ?c1 (find-all-instances ((?n Create)) TRUE))
   (bind ?c2 (find-all-instances ((?n CreateMoved)) TRUE))
   (bind ?c3 (find-all-instances ((?n Modify)) TRUE))
   (bind ?c4 (find-all-instances ((?n Remove)) TRUE))
   (bind ?c5 (find-all-instances ((?n Rename)) TRUE))
   (bind ?c6 (find-all-instances ((?n Move)) TRUE))
   (bind ?p1 1) (bind ?p2 1) (bind ?p3 1) (bind ?p4 1) (bind ?p5 1) (bind ?p6 1)
   (bind ?a1 (head-at ?c1 1)) (bind ?h1 (index-of ?a1))
   (bind ?a2 (head-at ?c2 1)) (bind ?h2 (index-of ?a2))
   (bind ?a3 (head-at ?c3 1)) (bind ?h3 (index-of ?a3))
   (bind ?a4 (head-at ?c4 1)) (bind ?h4 (index-of ?a4))
   (bind ?a5 (head-at ?c5 1)) (bind ?h5 (index-of ?a5))
   (bind ?a6 (head-at ?c6 1)) (bind ?h6 (index-of ?a6))
   (loop-for-count (+ (length$ ?c1) (length$ ?c2) (length$ ?c3) (length$ ?c4) (length$ ?c5) (length$ ?c6))
      (bind ?m (min ?h1 ?h2 ?h3 ?h4 ?h5 ?h6))
      (if (= ?m ?h1) then
         (bind ?a ?a1) (bind ?p1 (+ ?p1 1)) (bind ?a1 (head-at ?c1 ?p1)) (bind ?h1 (index-of ?a1))
       else (if (= ?m ?h3) then
         (bind ?a ?a3) (bind ?p3 (+ ?p3 1)) (bind ?a3 (head-at ?c3 ?p3)) (bind ?h3 (index-of ?a3))
       else (if (= ?m ?h4) then
         (bind ?a ?a4) (bind ?p4 (+ ?p4 1)) (bind ?a4 (head-at ?c4 ?p4)) (bind ?h4 (index-of ?a4))
       else (if (= ?m ?h5) then
         (bind ?a ?a5) (bind ?p5 (+ ?p5 1)) (bind ?a5 (head-at ?c5 ?p5)) (bind ?h5 (index-of ?a5))
       else (if (= ?m ?h6) then
         (bind ?a ?a6) (bind ?p6 (+ ?p6 1)) (bind ?a6 (head-at ?c6 ?p6)) (bind ?h6 (index-of ?a6))
       else
         (bind ?a ?a2) (bind ?p2 (+ ?p2 1)) (bind ?a2 (head-at ?c2 ?p2)) (bind ?h2 (index-of ?a2)))))))
      (send ?a process)
      (send ?a delete))
   (do-for-all-instances ((?t Track)) TRUE (send ?t conclude)))
